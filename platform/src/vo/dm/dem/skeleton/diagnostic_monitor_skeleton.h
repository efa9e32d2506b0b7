// Generated-form skeleton of one diagnostic monitor instance: the MonitorAction event and the
// InitMonitor operation that the service implementation provides.
#pragma once

#include "ara/com/internal/skeleton/field.h"
#include "ara/com/internal/skeleton/skeleton.h"
#include "vo/com/cpp_binding/skeleton/method_impl_base.h"
#include "vo/dm/dem/diagnostic_monitor.h"
#include "zu/com/future.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vo::dm::dem::skeleton {

class DiagnosticMonitorSkeleton : public ara::com::internal::skeleton::Skeleton<DiagnosticMonitor> {
public:
    using InitMonitorMethod = vo::com::cpp_binding::skeleton::Method_impl<DiagnosticMonitor::InitMonitor>;

    /// `instance`: the monitored event's DFCC id in decimal. Throws the binding's
    /// Invalid_argument_exception for an instance it refuses.
    DiagnosticMonitorSkeleton(std::string instance, Mode mode)
        : Skeleton(std::move(instance), mode), MonitorAction(impl())
    {
    }

    /// The implementation's answer to InitMonitor.
    virtual zu::com::Future<void> InitMonitor(types::InitMonitorReasonType reason) = 0;

    /// Registers the request handler of InitMonitor under `methodId`; it replaces an earlier one
    /// and lives as long as the skeleton.
    void registerInitMonitorHandler(std::uint16_t methodId, InitMonitorMethod::Handler handler)
    {
        m_initMonitor.reset();
        m_initMonitor = std::make_unique<InitMonitorMethod>(impl().port(), methodId, std::move(handler));
    }

    ara::com::internal::skeleton::Event<DiagnosticMonitor::MonitorAction> MonitorAction;

private:
    std::unique_ptr<InitMonitorMethod> m_initMonitor;
};

}  // namespace vo::dm::dem::skeleton
