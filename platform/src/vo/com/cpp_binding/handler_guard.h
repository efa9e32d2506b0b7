// Runs a user handler under the binding's deadline guard: an overrun and an escaping exception
// are traced; the exception is passed on to the strand runner.
#pragma once

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/runtime/runtime_settings.h"

#include <chrono>
#include <functional>

namespace vo::com::cpp_binding {

struct Handler_guard {
    /// Budget in milliseconds (500 for find-service handlers, 250 for receive handlers).
    long budget_ms;
    const char* performance_incident;
    const char* exception_incident;
    /// Makes the header of an incident of this handler (service, instance, ...).
    std::function<Incident(const char* id)> header;
    runtime::Runtime_settings::Clock clock;
};

void run_guarded(const std::function<void()>& handler, const Handler_guard& guard);

}  // namespace vo::com::cpp_binding
