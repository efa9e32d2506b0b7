// The proxy of the DiagnosticDataDistribution service: its port, its field and its two methods.
#pragma once

#include "xog/services/diagnosticdatadistribution/DiagnosticDataDistribution.h"

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"

namespace xog::services::diagnosticdatadistribution::proxy {

// Binds the service's field and methods to one port, which the base class provides; all three
// members are built on that same port.
class DiagnosticDataDistributionProxy : public ara::com::internal::proxy::Proxy<DiagnosticDataDistribution> {
public:
    // The base is constructed from the handle before any member, which is what lets the member
    // initialisers call port(). A new field or method needs its initialiser here as well.
    explicit DiagnosticDataDistributionProxy(const Handle_type& handle)
        : Proxy(handle), dataValuesHash(port()), getDiagnosticData(port()), getDiagnosticDataValues(port())
    {
    }

    ara::com::internal::proxy::Field<DiagnosticDataDistribution::dataValuesHash> dataValuesHash;
    ara::com::internal::proxy::Method<DiagnosticDataDistribution::getDiagnosticData> getDiagnosticData;
    ara::com::internal::proxy::Method<DiagnosticDataDistribution::getDiagnosticDataValues> getDiagnosticDataValues;
};

}  // namespace xog::services::diagnosticdatadistribution::proxy
