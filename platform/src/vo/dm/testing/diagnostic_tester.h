// Test hook of platform diagnostics: plays the diagnostic manager over the communication binding.
// It finds the DID services (instance "1") and the diagnostic monitors, calls their methods with
// raw request bytes and records every MonitorAction sample.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vo::dm::testing {

struct MethodReply {
    std::uint8_t code;
    std::vector<std::uint8_t> payload;
};

struct MonitorActionRecord {
    std::uint32_t dfccId;              ///< the instance read as a decimal number
    std::string instance;
    std::vector<std::uint8_t> sample;  ///< the event's bytes: one action byte when well formed
    std::chrono::nanoseconds time;     ///< the tester's clock at arrival
};

/// Method ids of the DID services and of the diagnostic monitor.
constexpr std::uint16_t kCancelMethod = 0;
constexpr std::uint16_t kReadMethod = 1;
constexpr std::uint16_t kInitMonitorMethod = 0;
/// The instance of every DID service.
constexpr const char* kDidInstance = "1";

/// The request of Read and Cancel when none is given: the empty map.
extern const std::vector<std::uint8_t> kEmptyMap;

/// Interface name of the DID service of data identifier `did`; null for an unknown one.
const char* didServiceName(std::uint16_t did) noexcept;

class DiagnosticTester {
public:
    using Clock = std::function<std::chrono::nanoseconds()>;

    /// Works on the transport of the current runtime (one must exist). An empty clock means the
    /// platform time base. `replyLimit` bounds each method call's wait for its reply.
    explicit DiagnosticTester(Clock clock = {}, std::chrono::milliseconds replyLimit = std::chrono::milliseconds(10000));
    ~DiagnosticTester();
    DiagnosticTester(const DiagnosticTester&) = delete;
    DiagnosticTester& operator=(const DiagnosticTester&) = delete;

    /// Waits until the DID service of `did` is offered or `limit` has passed.
    bool waitForDid(std::uint16_t did, std::chrono::milliseconds limit) const;
    /// Waits until the monitor of `dfccId` is offered or `limit` has passed.
    bool waitForMonitor(std::uint32_t dfccId, std::chrono::milliseconds limit) const;
    /// Waits until at least `count` monitors are offered or `limit` has passed.
    bool waitForMonitors(std::size_t count, std::chrono::milliseconds limit) const;
    /// The offered monitors, in offer order.
    std::vector<std::uint32_t> offeredMonitors() const;
    /// The data identifiers whose services are offered, in ascending order.
    std::vector<std::uint16_t> offeredDids() const;

    /// Calls Read or Cancel of the DID service with `request` as it stands; empty when no reply
    /// came within the limit. Throws std::invalid_argument for an unknown data identifier.
    std::optional<MethodReply> read(std::uint16_t did, std::vector<std::uint8_t> request = kEmptyMap) const;
    std::optional<MethodReply> cancel(std::uint16_t did, std::vector<std::uint8_t> request = kEmptyMap) const;
    /// Calls InitMonitor of the monitor with the reason byte, or with the request bytes as they stand.
    std::optional<MethodReply> initMonitor(std::uint32_t dfccId, std::uint8_t reason) const;
    std::optional<MethodReply> initMonitor(std::uint32_t dfccId, std::vector<std::uint8_t> request) const;

    /// Subscribes MonitorAction of the monitor now, also before it is offered; monitors that are
    /// found offered are subscribed on their own.
    void subscribeMonitor(std::uint32_t dfccId);
    /// Every MonitorAction sample so far, in arrival order.
    std::vector<MonitorActionRecord> monitorActions() const;
    /// Waits until at least `count` samples have arrived or `limit` has passed.
    bool waitForMonitorActions(std::size_t count, std::chrono::milliseconds limit) const;

    struct State;

private:
    std::optional<MethodReply> call(const std::string& service, const std::string& instance, std::uint16_t method,
                                    std::vector<std::uint8_t> request) const;

    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_replyLimit;
};

}  // namespace vo::dm::testing
