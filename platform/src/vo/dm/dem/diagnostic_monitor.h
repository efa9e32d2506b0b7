// The diagnostic monitor service interface in the binding's generated form: the MonitorAction
// event and the InitMonitor method.
#pragma once

#include "vo/dm/types/init_monitor_reason_type.h"
#include "vo/dm/types/monitor_action_type.h"
#include "zu/com/runtime/serialized_payload.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace vo::dm::dem {

struct DiagnosticMonitor {
    static constexpr const char* kName = "vo::dm::dem::DiagnosticMonitor";
    static constexpr std::uint16_t kEventCount = 1;
    static constexpr std::uint16_t kMethodCount = 1;

    /// The monitor's verdict; its sample is the one action byte.
    struct MonitorAction {
        using value_type = types::MonitorActionType;
        static constexpr std::uint16_t kIndex = 0;

        static std::vector<zu::com::runtime::Serialized_payload> serialize(const std::vector<std::uint8_t>& kinds,
                                                                           value_type action)
        {
            std::vector<zu::com::runtime::Serialized_payload> payloads;
            for (const auto kind : kinds) {
                if (kind == kSomeipSerialization) {
                    payloads.emplace_back(std::vector<std::uint8_t>{static_cast<std::uint8_t>(action)});
                }
            }
            return payloads;
        }

        static void trace(nlohmann::json& data, value_type action) { data["1_enum"] = static_cast<unsigned>(action); }
    };

    /// The diagnostic manager's request to initialise the monitor; one reason byte, no output.
    struct InitMonitor {
        using Output = void;
        static constexpr std::uint16_t kIndex = 0;
    };

    static constexpr std::uint8_t kSomeipSerialization = 0;
};

}  // namespace vo::dm::dem
