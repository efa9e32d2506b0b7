/*
 * Describes the kinds of fault and counts them as they are recorded. The numeric value of a Fault
 * indexes both the constant table, shared by fault_info and record, and the counters of each
 * Fault_counters object. record counts under the mutex and, when the kind is due a report, builds
 * the line there, then writes it after the lock is released.
 */
#include "vo/com/someip/fault.h"

#include "vo/com/cpp_binding/logger.h"
#include "vo/com/someip/header.h"

#include <numeric>

namespace vo::com::someip {
namespace {

// Rows stand in the order of Fault, so a new kind needs its row at the same position. A row
// forgotten at the end still compiles and leaves a null text.
constexpr std::array<Fault_info, kFaultKinds> kFaults{{
    {"no fault", std::nullopt},
    {"message shorter than the 16-byte header", std::nullopt},
    {"message length does not fit the received data", E_MALFORMED_MESSAGE},
    {"message length over the size limit", E_MALFORMED_MESSAGE},
    {"protocol version is not 1", E_WRONG_PROTOCOL_VERSION},
    {"unknown service", E_UNKNOWN_SERVICE},
    {"unknown method or event", E_UNKNOWN_METHOD},
    {"wrong interface version", E_WRONG_INTERFACE_VERSION},
    {"wrong message type", E_WRONG_MESSAGE_TYPE},
    {"SD message shorter than its fixed part", std::nullopt},
    {"SD entries run past their array", std::nullopt},
    {"SD options run past their array", std::nullopt},
    {"SD entry names an option that is not there", std::nullopt},
    {"SD option malformed", std::nullopt},
    {"sender not listed in the deployment for this service", std::nullopt},
    {"SD peer table full, sender not learnt", std::nullopt},
    {"too many SD Finds to answer, Find dropped", std::nullopt},
    {"too many subscribers of the instance, subscription refused", std::nullopt},
    {"too many TCP connections on the port, connection reset", std::nullopt},
    {"TCP connection idle, closed", std::nullopt},
    {"too many bytes of unfinished messages held, connection reset", std::nullopt},
    {"too many Subscribes to refuse, Nack dropped", std::nullopt},
    {"peer does not read, its TCP send backlog is full, connection closed", std::nullopt, ara::log::LogLevel::kWarn},
}};

}  // namespace

const Fault_info& fault_info(Fault fault)
{
    const auto index = static_cast<std::size_t>(fault);
    // A value outside the enum reads row 0, so the reference is valid for whatever is passed.
    return kFaults[index < kFaultKinds ? index : 0];
}

Fault_counters::Fault_counters(std::string where, Now now) : m_where(std::move(where)), m_now(std::move(now)) {}

void Fault_counters::record(Fault fault, const std::string& detail)
{
    const auto index = static_cast<std::size_t>(fault);
    if (fault == Fault::kNone || index >= kFaultKinds) {
        return;
    }
    // Lives outside the locked block so that the write below runs without the mutex, and a slow
    // log does not hold up other threads that count.
    std::string line;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Kind& kind = m_kinds[index];
        ++kind.count;
        const auto now = m_now();
        // After a report at 0 s, faults at 0.2 s and 0.7 s are only counted; one at 1.1 s is
        // logged with "2 more since the last report". The held-back number waits until another
        // fault of the kind comes.
        if (kind.logged && now - *kind.logged < std::chrono::seconds(1)) {
            ++kind.unlogged;
            return;
        }
        line = "SOME/IP " + m_where + ": " + kFaults[index].text + " (" + detail + ")";
        if (kind.unlogged > 0) {
            line += ", " + std::to_string(kind.unlogged) + " more since the last report";
        }
        kind.unlogged = 0;
        kind.logged = now;
    }
    cpp_binding::logger().write(kFaults[index].level, line);
}

std::uint64_t Fault_counters::count(Fault fault) const
{
    const auto index = static_cast<std::size_t>(fault);
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < kFaultKinds ? m_kinds[index].count : 0;
}

std::uint64_t Fault_counters::total() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::accumulate(m_kinds.begin(), m_kinds.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const Kind& k) { return sum + k.count; });
}

}  // namespace vo::com::someip
