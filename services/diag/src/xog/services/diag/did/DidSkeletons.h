// The generated skeletons of the seven data-identifier interfaces: Cancel and Read as operations
// of the implementation, and the registration of their request handlers.
#pragma once

#include "xog/services/diag/did/DataIdentifiers.h"

#include "ara/com/internal/skeleton/skeleton.h"
#include "vo/com/cpp_binding/skeleton/method_impl_base.h"
#include "zu/com/future.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace xog::services::diag::did {

// One template serves the seven interfaces, with Interface supplying the Read record and the
// method descriptions. The class stays abstract until a derived class supplies Cancel and Read.
// Nothing in this class links those two operations to the registered handlers: a request reaches
// them through whatever callable the register functions are given.
template <typename Interface>
class DidSkeleton : public ara::com::internal::skeleton::Skeleton<Interface> {
public:
    using Base = ara::com::internal::skeleton::Skeleton<Interface>;
    using Mode = typename Base::Mode;
    using CancelMethod = vo::com::cpp_binding::skeleton::Method_impl<typename Interface::Cancel>;
    using ReadMethod = vo::com::cpp_binding::skeleton::Method_impl<typename Interface::Read>;
    using ReadOutput = typename Interface::Read::Output;
    using InterfaceType = Interface;

    /// Throws the binding's Invalid_argument_exception for an instance it refuses.
    DidSkeleton(std::string instance, Mode mode) : Base(std::move(instance), mode) {}

    // The result is a future, so an implementation may return before the operation has finished,
    // or hand back one that is already complete.
    virtual zu::com::Future<void> Cancel(const MetaInfo& metaInfo) = 0;
    virtual zu::com::Future<ReadOutput> Read(const MetaInfo& metaInfo) = 0;

    /// Each replaces an earlier handler and lives as long as the skeleton.
    void registerCancelHandler(std::uint16_t methodId, typename CancelMethod::Handler handler)
    {
        // The old method object is destroyed before its successor is constructed. With the
        // assignment alone, make_unique would run first and both objects would exist on the same
        // port for a moment. If the construction throws, the member stays null and the earlier
        // handler is gone.
        m_cancel.reset();
        // The method id comes from the caller and is not checked against the kIndex of
        // Interface::Cancel. The this-> is required because impl() belongs to a base that depends
        // on the template parameter.
        m_cancel = std::make_unique<CancelMethod>(this->impl().port(), methodId, std::move(handler));
    }
    void registerReadHandler(std::uint16_t methodId, typename ReadMethod::Handler handler)
    {
        // Same order as in registerCancelHandler: release first, then construct. The two
        // registrations are independent, so replacing the Read handler leaves Cancel's in place.
        m_read.reset();
        m_read = std::make_unique<ReadMethod>(this->impl().port(), methodId, std::move(handler));
    }

private:
    // Null until the matching register function has run. Members are destroyed before the base
    // class, so both method objects go before the Skeleton whose impl() supplied their port.
    std::unique_ptr<CancelMethod> m_cancel;
    std::unique_ptr<ReadMethod> m_read;
};

}  // namespace xog::services::diag::did

namespace xog::services::diag::d_14a0::skeleton {
using DataIdentifier_PositioningStatusInputsSkeleton = did::DidSkeleton<DataIdentifier_PositioningStatusInputs>;
}
namespace xog::services::diag::d_14a1::skeleton {
using DataIdentifier_PositioningStatusOutputsSkeleton = did::DidSkeleton<DataIdentifier_PositioningStatusOutputs>;
}
namespace xog::services::diag::d_14a2::skeleton {
using DataIdentifier_PositioningMMPosSkeleton = did::DidSkeleton<DataIdentifier_PositioningMMPos>;
}
namespace xog::services::diag::d_14a3::skeleton {
using DataIdentifier_PositioningStatusSystemSkeleton = did::DidSkeleton<DataIdentifier_PositioningStatusSystem>;
}
namespace xog::services::diag::d_1190::skeleton {
using DataIdentifier_KTNSomeipDataBusServiceNotAvailableSkeleton =
    did::DidSkeleton<DataIdentifier_KTNSomeipDataBusServiceNotAvailable>;
}
namespace xog::services::diag::d_1191::skeleton {
using DataIdentifier_KTNSomeipDataBusServiceErrorValueReceivedSkeleton =
    did::DidSkeleton<DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived>;
}
namespace xog::services::diag::d_1192::skeleton {
using DataIdentifier_KTNSomeipDataBusServiceImplausibleSkeleton =
    did::DidSkeleton<DataIdentifier_KTNSomeipDataBusServiceImplausible>;
}
