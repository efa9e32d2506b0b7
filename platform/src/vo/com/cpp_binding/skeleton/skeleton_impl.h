// Service-side implementation object of a skeleton: owns the port and the method dispatcher of
// one provided instance, and offers and withdraws it.
#pragma once

#include "vo/com/cpp_binding/interface_description.h"
#include "vo/com/cpp_binding/skeleton/method_dispatcher.h"
#include "vo/com/cpp_binding/skeleton/method_processors.h"
#include "vo/com/cpp_binding/skeleton/pport.h"
#include "zu/com/interface.h"

#include <memory>
#include <string>

namespace vo::com::cpp_binding::skeleton {

class Skeleton_impl_base : public zu::com::Interface {
public:
    /// Traces "Service_skeleton_constructed"; a refused instance is traced as
    /// "Service_instantiation_error" (fatal) and its Invalid_argument_exception passed on.
    Skeleton_impl_base(std::string service, std::string instance, Interface_description description,
                       Method_call_processing_mode mode);

    Pport& port() noexcept { return *m_port; }
    Method_dispatcher& dispatcher() noexcept { return *m_dispatcher; }

    /// Traces "Offer_service", runs the offer conditions (a failing one throws: no offer), starts
    /// the dispatcher and the offer.
    void offer_service();
    /// Traces "Stop_offer_service", withdraws the offer and stops the dispatcher.
    void stop_offer_service();

private:
    std::unique_ptr<Pport> m_port;
    std::unique_ptr<Method_dispatcher> m_dispatcher;
};

template <typename Service>
class Skeleton_impl : public Skeleton_impl_base {
public:
    Skeleton_impl(std::string instance, Method_call_processing_mode mode)
        : Skeleton_impl_base(Service::kName, std::move(instance), description_of<Service>(), mode)
    {
    }
};

}  // namespace vo::com::cpp_binding::skeleton
