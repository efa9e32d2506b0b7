// The process-wide clock over the platform's synchronised time base, with the time master's offset.
#pragma once

#include <atomic>
#include <cstdint>

#include "ara/time/slave_time_base.h"

namespace pos::timeutils {

class timeutils {
public:
    /// The single instance, created on the first call. A failed creation is logged and rethrown;
    /// the next call tries again.
    static timeutils* getInstance();

    virtual ~timeutils() = default;

    /// Current time of the synchronised time base in (signed) microseconds.
    virtual std::int64_t getTimeUs();
    /// How many times as fast as real time the time base runs: 1, but in a replay faster than
    /// real time, where a wait of the realtime clock for a span of this time is that many times shorter.
    double getRate() const;
    /// getTimeUs() taken as unsigned, in milliseconds.
    std::uint64_t getTimeMs();
    /// Stores the current time in milliseconds as the last time and returns its low 31 bits.
    std::uint32_t refreshLastTimeMs();
    /// Stores t (microseconds) / 1000 as the last time and returns its low 31 bits.
    std::uint32_t setLastTimeMs(std::uint64_t timeUs);
    /// The full time in microseconds that a 31-bit millisecond stamp stands for, looking back from
    /// the last time.
    std::uint64_t expandTimeMs(std::uint32_t timeMs31) const;
    /// t + the platform time offset (unsigned, wrapping).
    std::uint64_t addOffset(std::uint64_t timeUs) const;
    void setOffset(std::uint64_t offsetUs);
    /// The distance of two times, whichever order does not wrap.
    static std::uint64_t absoluteDifference(std::uint64_t a, std::uint64_t b);

    /// Identifier of the time base that the utility reads.
    static const char* const kTimeBaseId;
    /// Logged on the platform's default context when the instance cannot be created.
    static const char* const kCreateFailedText;

protected:
    timeutils();

private:
    std::atomic<std::uint64_t> m_platformOffset{0};
    std::atomic<std::uint64_t> m_lastTimeMs{0};
    ara::time::SlaveTimeBaseResourceProxy m_proxy;
    ara::time::SynchronizedSlaveTimeBase* m_slave;
};

}  // namespace pos::timeutils
