// IGNSSTimeProvider: the GNSS time extrapolated to now.
#pragma once

#include <cstdint>

namespace zel::nav::sdk::positioning {

class IGNSSTimeProvider {
public:
    /// getGNSSTime wrote a time.
    static constexpr std::int32_t kTimeValid = 1;
    static constexpr std::int32_t kNoTime = -1;

    virtual ~IGNSSTimeProvider() = default;

    /// Milliseconds since 1970; the output is left alone unless kTimeValid is returned.
    virtual std::int32_t getGNSSTime(std::int64_t& timeMs) = 0;
};

}  // namespace zel::nav::sdk::positioning
