// The application error that the Read method of every data-identifier interface declares: return
// code 2 with the failure value as its one payload byte.
#pragma once

#include "vo/com/cpp_binding/application_error_exception.h"
#include "zu/com/runtime/serialized_payload.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

namespace xog::services::diag::did {

inline constexpr std::uint8_t kUdsServiceFailedCode = 2;
inline constexpr const char* kReadBeyondEnd = "Read beyond the end of the data buffer";

/// `Interface` names the error through its `kUdsServiceFailedText`.
template <typename Interface>
class UDSServiceFailed : public vo::com::cpp_binding::Application_error_exception {
public:
    explicit UDSServiceFailed(std::uint8_t failureValue) : m_failureValue(failureValue) {}
    /// From a received error payload: its first byte; an empty one raises std::out_of_range.
    explicit UDSServiceFailed(const zu::com::runtime::Serialized_payload& payload)
        : m_failureValue(firstByte(payload))
    {
    }

    const char* what() const noexcept override { return Interface::kUdsServiceFailedText; }
    std::uint8_t error_code() const noexcept override { return kUdsServiceFailedCode; }
    void serialize(std::vector<std::uint8_t>& payload) const override { payload.push_back(m_failureValue); }

    std::uint8_t failureValue() const noexcept { return m_failureValue; }

private:
    static std::uint8_t firstByte(const zu::com::runtime::Serialized_payload& payload)
    {
        if (payload.empty()) {
            throw std::out_of_range(kReadBeyondEnd);
        }
        return payload.data()[0];
    }

    std::uint8_t m_failureValue;
};

}  // namespace xog::services::diag::did
