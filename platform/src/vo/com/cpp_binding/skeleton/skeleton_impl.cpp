/*
 * Builds the port and the method dispatcher of one provided instance and switches them on and off
 * together. The port is made first, because the dispatcher refers to it and its processor takes
 * pool 0 from the port's runtime core. Offering runs the conditions, then starts the dispatcher,
 * then the offer; withdrawing goes the opposite way.
 */
#include "vo/com/cpp_binding/skeleton/skeleton_impl.h"

#include "vo/com/exceptions.h"

namespace vo::com::cpp_binding::skeleton {

namespace {

constexpr const char* kConstructedIncident = "Service_skeleton_constructed";
constexpr const char* kInstantiationErrorIncident = "Service_instantiation_error";
constexpr const char* kOfferIncident = "Offer_service";
constexpr const char* kStopOfferIncident = "Stop_offer_service";

std::unique_ptr<Pport> makePort(const std::string& service, const std::string& instance,
                                Interface_description description)
{
    try {
        return std::make_unique<Pport>(service, instance, description);
    } catch (const Invalid_argument_exception& e) {
        // No port exists when its construction fails, so the incident is built from the service
        // and instance strings instead of by Pport::incident. An Illegal_state_exception, thrown
        // when no runtime exists, passes through untraced.
        if (trace_enabled(ara::log::LogLevel::kFatal)) {
            Incident(kInstantiationErrorIncident)
                .service(service)
                .instance(instance)
                .data("string", e.what())
                .write(ara::log::LogLevel::kFatal);
        }
        throw;
    }
}

}  // namespace

Skeleton_impl_base::Skeleton_impl_base(std::string service, std::string instance, Interface_description description,
                                       Method_call_processing_mode mode)
    : m_port(makePort(service, instance, description))
{
    m_dispatcher = std::make_unique<Method_dispatcher>(*m_port, make_method_processor(mode, m_port->core()->pools->get(0)));
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        m_port->incident(kConstructedIncident).write(ara::log::LogLevel::kInfo);
    }
}

void Skeleton_impl_base::offer_service()
{
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        m_port->incident(kOfferIncident).write(ara::log::LogLevel::kInfo);
    }
    // A check that throws leaves the dispatcher unstarted and the instance unoffered, although the
    // offer trace is already written.
    m_port->run_offer_cond_checks();
    m_dispatcher->start();
    // Comes after the dispatcher's start, so that the first request already finds it started.
    m_port->start_offer();
}

void Skeleton_impl_base::stop_offer_service()
{
    if (trace_enabled(ara::log::LogLevel::kInfo)) {
        m_port->incident(kStopOfferIncident).write(ara::log::LogLevel::kInfo);
    }
    // The offer goes first, so that the dispatcher is not stopped while the instance is still
    // offered.
    m_port->stop_offer();
    m_dispatcher->stop();
}

}  // namespace vo::com::cpp_binding::skeleton
