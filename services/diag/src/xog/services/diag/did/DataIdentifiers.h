// The seven data-identifier service interfaces in the binding's generated form.
#pragma once

#include "xog/services/diag/did/DidInterface.h"
#include "xog/services/diag/did/ReadOutputs.h"

#include <cstddef>

/// One interface struct `Name` in namespace xog::services::diag::`space`: its service name
/// "xog::services::diag::<space>::<Name>", the text "<Name>::UDSServiceFailed::2" of its Read error,
/// its Read record `did::Output` and the size its Read reply reserves.
#define XOG_DIAG_DATA_IDENTIFIER(space, Name, Output, replySize)                                     \
    namespace space {                                                                                \
    struct Name : did::DidInterface<Name, did::Output> {                                             \
        static constexpr const char* kName = "xog::services::diag::" #space "::" #Name;              \
        static constexpr const char* kUdsServiceFailedText = #Name "::UDSServiceFailed::2";          \
        static constexpr std::size_t kReplySize = replySize;                                         \
    };                                                                                               \
    }

namespace xog::services::diag {

XOG_DIAG_DATA_IDENTIFIER(d_14a0, DataIdentifier_PositioningStatusInputs, InputsOutput, 11)
XOG_DIAG_DATA_IDENTIFIER(d_14a1, DataIdentifier_PositioningStatusOutputs, OutputsOutput, 3)
XOG_DIAG_DATA_IDENTIFIER(d_14a2, DataIdentifier_PositioningMMPos, MmPosOutput, 25)
XOG_DIAG_DATA_IDENTIFIER(d_14a3, DataIdentifier_PositioningStatusSystem, SystemOutput, 14)
XOG_DIAG_DATA_IDENTIFIER(d_1190, DataIdentifier_KTNSomeipDataBusServiceNotAvailable, DataBusOutput, 32)
XOG_DIAG_DATA_IDENTIFIER(d_1191, DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived, DataBusOutput, 32)
XOG_DIAG_DATA_IDENTIFIER(d_1192, DataIdentifier_KTNSomeipDataBusServiceImplausible, DataBusOutput, 32)

}  // namespace xog::services::diag

#undef XOG_DIAG_DATA_IDENTIFIER
