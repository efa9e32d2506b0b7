// Base of a generated service skeleton: owns the service-side implementation object.
#pragma once

#include "vo/com/cpp_binding/skeleton/skeleton_impl.h"

#include <memory>
#include <string>

namespace ara::com::internal::skeleton {

// Creates the implementation object for one instance name and processing mode, and forwards
// offering and withdrawing to it. It is destroyed after the members of a derived skeleton, because
// base class members go last.
template <typename Service>
class Skeleton {
public:
    using Mode = vo::com::cpp_binding::Method_call_processing_mode;

    // The implementation exists once this returns, so members of a derived skeleton can use impl()
    // in their initializers.
    Skeleton(std::string instance, Mode mode)
        : m_impl(std::make_unique<vo::com::cpp_binding::skeleton::Skeleton_impl<Service>>(std::move(instance), mode))
    {
    }
    virtual ~Skeleton() = default;
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    void OfferService() { m_impl->offer_service(); }
    void StopOfferService() { m_impl->stop_offer_service(); }

    vo::com::cpp_binding::skeleton::Skeleton_impl<Service>& impl() noexcept { return *m_impl; }

private:
    std::unique_ptr<vo::com::cpp_binding::skeleton::Skeleton_impl<Service>> m_impl;
};

}  // namespace ara::com::internal::skeleton
