// SdkResult: the result code that every operation of an SDK component returns.
#pragma once

#include <cstdint>

namespace zel::nav::sdk::common::api {

class SdkResult {
public:
    static constexpr std::int32_t kSuccess = 0;
    /// Positioning::start: a step of the start failed.
    static constexpr std::int32_t kStartFailed = 0x10100000;
    /// Positioning::resetLearningValues: no positioning manager for the active mode.
    static constexpr std::int32_t kNoManager = 0x10000000;
    /// The component does not implement the operation.
    static constexpr std::int32_t kNotImplemented = 0xFFFD;

    explicit SdkResult(std::int32_t code = kSuccess) : m_Code(code) {}
    SdkResult(const SdkResult&) = default;
    SdkResult& operator=(const SdkResult&) = default;
    virtual ~SdkResult() = default;

    std::int32_t getCode() const { return m_Code; }
    bool isSuccess() const { return m_Code == kSuccess; }

private:
    std::int32_t m_Code;
};

}  // namespace zel::nav::sdk::common::api
