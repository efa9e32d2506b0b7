// The platform's synchronised time base as the application reads it, behind a resource proxy.
#pragma once

#include <chrono>
#include <string>

namespace ara::time {

/// The synchronised slave time base: the current time of the vehicle's time domain.
class SynchronizedSlaveTimeBase {
public:
    /// Current time as a signed count of nanoseconds since the epoch.
    std::chrono::nanoseconds GetCurrentTime() const noexcept;
    /// Nanoseconds of this time base per nanosecond of the realtime clock: 1, but in a replay
    /// faster than real time (see detail/time_rate.h), whose inputs then keep their own time.
    double GetRate() const noexcept;
};

/// Handle of a time base resource found by name.
class TimeBaseResourceHandle {
public:
    explicit TimeBaseResourceHandle(std::string id) : m_id(std::move(id)) {}
    const std::string& id() const noexcept { return m_id; }

private:
    std::string m_id;
};

/// Proxy of a slave time base resource.
class SlaveTimeBaseResourceProxy {
public:
    /// Finds the resource with this identifier; throws std::runtime_error when there is none.
    static TimeBaseResourceHandle FindResource(const std::string& id);

    explicit SlaveTimeBaseResourceProxy(const TimeBaseResourceHandle& handle);

    /// The synchronised slave of this resource; owned by the platform.
    SynchronizedSlaveTimeBase* asSynchSlave() noexcept;

private:
    std::string m_id;
};

/// Identifier of the only resource this platform provides.
extern const char* const kSynchronizedTimeBaseId;

}  // namespace ara::time
