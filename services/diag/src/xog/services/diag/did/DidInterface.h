// The generated form shared by the seven data-identifier interfaces: methods Cancel (0) and
// Read (1), each with the map of meta information as its argument, and Read's application error.
#pragma once

#include "xog/services/diag/did/UDSServiceFailed.h"

#include "zu/com/runtime/serialized_payload.h"

#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace xog::services::diag::did {

/// The argument of Read and Cancel.
using MetaInfo = std::map<std::string, std::string>;

/// `Self` is the interface struct (kName, kUdsServiceFailedText), `ReadOutput` its Read record.
template <typename Self, typename ReadOutput>
struct DidInterface {
    static constexpr std::uint16_t kEventCount = 0;
    static constexpr std::uint16_t kMethodCount = 2;

    using UDSServiceFailed = did::UDSServiceFailed<Self>;

    struct Cancel {
        using Output = void;
        static constexpr std::uint16_t kIndex = 0;
        /// Cancel declares no application error.
        static std::exception_ptr make_error(std::uint8_t /*code*/, const zu::com::runtime::Serialized_payload&)
        {
            return nullptr;
        }
    };

    struct Read {
        using Output = ReadOutput;
        static constexpr std::uint16_t kIndex = 1;
        /// Code 2 gives UDSServiceFailed from the payload (an empty one raises), any other none.
        static std::exception_ptr make_error(std::uint8_t code, const zu::com::runtime::Serialized_payload& payload)
        {
            if (code != kUdsServiceFailedCode) {
                return nullptr;
            }
            return std::make_exception_ptr(UDSServiceFailed(payload));
        }
    };
};

}  // namespace xog::services::diag::did
