// The implementations of the seven data-identifier skeletons: Read hands back a copy of the
// diagnosis service's record, Cancel does nothing; both complete at once.
#pragma once

#include "xog/services/diag/did/DidSkeletons.h"

#include "vo/com/cpp_binding/skeleton/method_processors.h"
#include "zu/com/future.h"

namespace diagnosisService {

class diagnosisServiceImpl;

/// The instance of every data-identifier service.
inline constexpr const char* kDidInstance = "1";

/// What the seven share: the generated skeleton with instance "1" and parallel method calls,
/// the pointer to the owning service and Cancel.
template <typename GeneratedSkeleton>
class DidSkeletonImplBase : public GeneratedSkeleton {
public:
    using MetaInfo = xog::services::diag::did::MetaInfo;

    DidSkeletonImplBase()
        : GeneratedSkeleton(kDidInstance, vo::com::cpp_binding::Method_call_processing_mode::kParallel)
    {
    }

    zu::com::Future<void> Cancel(const MetaInfo& /*metaInfo*/) override { return zu::com::make_ready_future(); }

    void setService(diagnosisServiceImpl* owner) noexcept { service = owner; }

protected:
    diagnosisServiceImpl* service = nullptr;
};

class InputsSkeletonImpl
    : public DidSkeletonImplBase<xog::services::diag::d_14a0::skeleton::DataIdentifier_PositioningStatusInputsSkeleton> {
public:
    zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) override;
};

class OutputsSkeletonImpl
    : public DidSkeletonImplBase<xog::services::diag::d_14a1::skeleton::DataIdentifier_PositioningStatusOutputsSkeleton> {
public:
    zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) override;
};

class SystemSkeletonImpl
    : public DidSkeletonImplBase<xog::services::diag::d_14a3::skeleton::DataIdentifier_PositioningStatusSystemSkeleton> {
public:
    zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) override;
};

class MmPosSkeletonImpl
    : public DidSkeletonImplBase<xog::services::diag::d_14a2::skeleton::DataIdentifier_PositioningMMPosSkeleton> {
public:
    zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) override;
};

class DbServiceNotAvailableSkeletonImpl
    : public DidSkeletonImplBase<
          xog::services::diag::d_1190::skeleton::DataIdentifier_KTNSomeipDataBusServiceNotAvailableSkeleton> {
public:
    zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) override;
};

class DbServiceErrorValRecSkeletonImpl
    : public DidSkeletonImplBase<
          xog::services::diag::d_1191::skeleton::DataIdentifier_KTNSomeipDataBusServiceErrorValueReceivedSkeleton> {
public:
    zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) override;
};

class DbServiceImplausibleSkeletonImpl
    : public DidSkeletonImplBase<
          xog::services::diag::d_1192::skeleton::DataIdentifier_KTNSomeipDataBusServiceImplausibleSkeleton> {
public:
    zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) override;
};

}  // namespace diagnosisService
