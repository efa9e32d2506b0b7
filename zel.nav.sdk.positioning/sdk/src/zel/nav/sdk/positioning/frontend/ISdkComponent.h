// ISdkComponent: the life cycle and identity of a component of the SDK.
#pragma once

#include <cstdint>
#include <string>

#include "zel/nav/sdk/common/api/SdkResult.h"

namespace zel::nav::sdk::positioning {

using zel::nav::sdk::common::api::SdkResult;

/// The version a component reports.
struct SdkVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t patch = 0;
};

/// Component states read through getState.
enum SdkComponentState : std::int32_t {
    kStateStartFailed = 0,
    kStateStopped = 1,
    kStateStarted = 2,
};

class ISdkComponent {
public:
    virtual ~ISdkComponent() = default;

    virtual SdkResult getName(std::string& name) = 0;
    virtual SdkResult getVersion(SdkVersion& version) = 0;
    virtual SdkResult start() = 0;
    virtual SdkResult stop() = 0;
    virtual SdkResult getState(std::int32_t& state) = 0;
};

}  // namespace zel::nav::sdk::positioning
