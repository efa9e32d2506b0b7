// The kinds of bad input the SOME/IP transport refuses: their texts and log levels, the return
// code of the ERROR reply a request gets, and the per-kind counters with a log of at most one line
// a second per kind.
#pragma once

#include "ara/log/common.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vo::com::someip {

enum class Fault : std::uint8_t {
    kNone,
    kShorterThanHeader,
    kLengthPastData,
    kOverLimit,
    kProtocolVersion,
    kUnknownService,
    kUnknownMethod,
    kInterfaceVersion,
    kMessageType,
    kSdTooShort,
    kSdEntriesPastArray,
    kSdOptionsPastArray,
    kSdOptionMissing,
    kSdBadOption,
    kUnlistedSender,
    kSdPeersFull,
    kFindAnswersFull,
    kSubscribersFull,
    kConnectionsFull,
    kIdleConnection,
    kBuffersFull,
    kNacksFull,
    kBacklogFull,
    kCount,
};

constexpr std::size_t kFaultKinds = static_cast<std::size_t>(Fault::kCount);

struct Fault_info {
    const char* text;  ///< the text logged
    std::optional<std::uint8_t> reply_code;  ///< return code of the ERROR reply to a request, if any
    ara::log::LogLevel level = ara::log::LogLevel::kError;
};

/// The table of faults, by kind.
const Fault_info& fault_info(Fault fault);

/// Counts faults per kind and logs each kind at most once per second (with how many since the
/// last line). Thread-safe.
class Fault_counters {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit Fault_counters(std::string where, Now now = &Clock::now);

    /// Counts one fault; logs it at its level unless the same kind was logged less than a second ago.
    void record(Fault fault, const std::string& detail);
    std::uint64_t count(Fault fault) const;
    std::uint64_t total() const;

private:
    struct Kind {
        std::uint64_t count = 0;
        std::uint64_t unlogged = 0;
        std::optional<Clock::time_point> logged;
    };

    const std::string m_where;
    const Now m_now;
    mutable std::mutex m_mutex;
    std::array<Kind, kFaultKinds> m_kinds{};
};

}  // namespace vo::com::someip
