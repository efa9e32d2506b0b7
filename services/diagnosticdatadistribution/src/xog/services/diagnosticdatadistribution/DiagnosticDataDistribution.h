// The required service DiagnosticDataDistribution (interface version "v1.0"): the field
// `dataValuesHash` and the methods `getDiagnosticData` and `getDiagnosticDataValues`. Method
// indices follow the binding's order: the field's getter first, then the methods.
#pragma once

#include "xog/services/diagnosticdatadistribution/datatypes/DT_ListOfIds.h"
#include "xog/services/diagnosticdatadistribution/datatypes/DT_dataValuesHash_struct.h"
#include "xog/services/diagnosticdatadistribution/datatypes/DiagnosticDataResult.h"
#include "xog/services/diagnosticdatadistribution/datatypes/MethodWire.h"

#include "xog/services/common/event/TlvField.h"
#include "xog/services/common/tlv/TlvInstances.h"

#include "zu/com/runtime/serialized_payload.h"

#include <cstdint>
#include <vector>

namespace xog::services::diagnosticdatadistribution {

// Describes the interface through static constants, static functions and nested types, so nothing
// here needs an instance. Each method type joins its index with the function that writes its
// request bytes and the one that reads its reply; the reply's raw bytes and status share one
// result type.
struct DiagnosticDataDistribution {
    static constexpr const char* kName = "xog::services::diagnosticdatadistribution::DiagnosticDataDistribution";
    static constexpr const char* kVersion = "v1.0";
    static constexpr std::uint16_t kEventCount = 1;
    // Counts the field's getter too: index 0 belongs to it, so the two methods below start at 1.
    static constexpr std::uint16_t kMethodCount = 3;

    struct dataValuesHash : common::TlvField<datatypes::DT_dataValuesHash_struct, 0, 0> {};

    struct getDiagnosticData {
        using Output = datatypes::DiagnosticDataResult;
        static constexpr std::uint16_t kIndex = 1;
        static void serialize_request(std::vector<std::uint8_t>& out, std::uint32_t first, std::uint32_t second)
        {
            // Two 32-bit words, most significant byte first: 3 and 4 go out as 00 00 00 03 00 00
            // 00 04.
            datatypes::serializeDiagnosticDataRequest(out, first, second);
        }
        static Output deserialize_reply(const zu::com::runtime::Serialized_payload& payload)
        {
            return datatypes::decodeDiagnosticDataReply(payload.bytes().data(), payload.bytes().size());
        }
    };

    struct getDiagnosticDataValues {
        using Output = datatypes::DiagnosticDataResult;
        static constexpr std::uint16_t kIndex = 2;
        static void serialize_request(std::vector<std::uint8_t>& out, std::uint32_t first,
                                      const datatypes::DT_ListOfIds& list)
        {
            // The list is preceded by lengths in bytes. For first 0 and the single id 1500 the
            // request has 20 bytes: four for first, 12 for the bytes that follow, 8 for the ids,
            // then 00 00 00 00 00 00 05 DC.
            datatypes::serializeDiagnosticDataValuesRequest(out, first, list);
        }
        static Output deserialize_reply(const zu::com::runtime::Serialized_payload& payload)
        {
            // The reply has the layout of getDiagnosticData's, so a change to this decoder affects
            // both methods.
            return datatypes::decodeDiagnosticDataReply(payload.bytes().data(), payload.bytes().size());
        }
    };
};

}  // namespace xog::services::diagnosticdatadistribution

// The codec of their elements is generated once, in DiagnosticDataDistribution.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::diagnosticdatadistribution::datatypes::DT_dataValuesHash_struct);
