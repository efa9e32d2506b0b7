// The seven data-identifier service interfaces in the binding's generated form.
#pragma once

#include "xog/services/diag/did/DidInterface.h"
#include "xog/services/diag/did/ReadOutputs.h"

namespace xog::services::diag {

namespace d_14a0 {
struct DataIdentifier_PositioningStatusInputs
    : did::DidInterface<DataIdentifier_PositioningStatusInputs, did::InputsOutput> {
    static constexpr const char* kName = "xog::services::diag::d_14a0::DataIdentifier_PositioningStatusInputs";
    static constexpr const char* kUdsServiceFailedText = "DataIdentifier_PositioningStatusInputs::UDSServiceFailed::2";
    static constexpr std::size_t kReplySize = 11;
};
}  // namespace d_14a0

namespace d_14a1 {
struct DataIdentifier_PositioningStatusOutputs
    : did::DidInterface<DataIdentifier_PositioningStatusOutputs, did::OutputsOutput> {
    static constexpr const char* kName = "xog::services::diag::d_14a1::DataIdentifier_PositioningStatusOutputs";
    static constexpr const char* kUdsServiceFailedText = "DataIdentifier_PositioningStatusOutputs::UDSServiceFailed::2";
    static constexpr std::size_t kReplySize = 3;
};
}  // namespace d_14a1

namespace d_14a2 {
struct DataIdentifier_PositioningMMPos : did::DidInterface<DataIdentifier_PositioningMMPos, did::MmPosOutput> {
    static constexpr const char* kName = "xog::services::diag::d_14a2::DataIdentifier_PositioningMMPos";
    static constexpr const char* kUdsServiceFailedText = "DataIdentifier_PositioningMMPos::UDSServiceFailed::2";
    static constexpr std::size_t kReplySize = 25;
};
}  // namespace d_14a2

namespace d_14a3 {
struct DataIdentifier_PositioningStatusSystem
    : did::DidInterface<DataIdentifier_PositioningStatusSystem, did::SystemOutput> {
    static constexpr const char* kName = "xog::services::diag::d_14a3::DataIdentifier_PositioningStatusSystem";
    static constexpr const char* kUdsServiceFailedText = "DataIdentifier_PositioningStatusSystem::UDSServiceFailed::2";
    static constexpr std::size_t kReplySize = 14;
};
}  // namespace d_14a3

namespace d_1190 {
struct DataIdentifier_KTNSomeipDataBusServiceNotAvailable
    : did::DidInterface<DataIdentifier_KTNSomeipDataBusServiceNotAvailable, did::DataBusOutput> {
    static constexpr const char* kName =
        "xog::services::diag::d_1190::DataIdentifier_KTNSomeipDataBusServiceNotAvailable";
    static constexpr const char* kUdsServiceFailedText =
        "DataIdentifier_KTNSomeipDataBusServiceNotAvailable::UDSServiceFailed::2";
    static constexpr std::size_t kReplySize = 32;
};
}  // namespace d_1190

namespace d_1191 {
struct DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived
    : did::DidInterface<DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived, did::DataBusOutput> {
    static constexpr const char* kName =
        "xog::services::diag::d_1191::DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived";
    static constexpr const char* kUdsServiceFailedText =
        "DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived::UDSServiceFailed::2";
    static constexpr std::size_t kReplySize = 32;
};
}  // namespace d_1191

namespace d_1192 {
struct DataIdentifier_KTNSomeipDataBusServiceImplausible
    : did::DidInterface<DataIdentifier_KTNSomeipDataBusServiceImplausible, did::DataBusOutput> {
    static constexpr const char* kName =
        "xog::services::diag::d_1192::DataIdentifier_KTNSomeipDataBusServiceImplausible";
    static constexpr const char* kUdsServiceFailedText =
        "DataIdentifier_KTNSomeipDataBusServiceImplausible::UDSServiceFailed::2";
    static constexpr std::size_t kReplySize = 32;
};
}  // namespace d_1192

}  // namespace xog::services::diag
