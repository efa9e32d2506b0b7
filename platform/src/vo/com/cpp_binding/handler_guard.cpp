/*
 * Runs a handler, measures it with the guard's clock and traces an overrun or an escaping
 * exception. The deadline is checked on each way out, before the exception's own record, and the
 * exception then continues to the caller.
 */
#include "vo/com/cpp_binding/handler_guard.h"

#include <exception>

namespace vo::com::cpp_binding {

namespace {

void checkDeadline(const Handler_guard& guard, std::chrono::steady_clock::time_point start)
{
    // The duration is cut to whole milliseconds and must exceed the budget: with 250, a run of
    // 250.9 ms passes and one of 251 ms is traced.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(guard.clock() - start).count();
    if (took > guard.budget_ms && trace_enabled(ara::log::LogLevel::kWarn)) {
        guard.header(guard.performance_incident)
            .data("uint64", static_cast<std::uint64_t>(took))
            .write(ara::log::LogLevel::kWarn);
    }
}

}  // namespace

void run_guarded(const std::function<void()>& handler, const Handler_guard& guard)
{
    const auto start = guard.clock();
    try {
        handler();
    } catch (const std::exception& e) {
        checkDeadline(guard, start);
        if (trace_enabled(ara::log::LogLevel::kFatal)) {
            guard.header(guard.exception_incident).data("string", e.what()).write(ara::log::LogLevel::kFatal);
        }
        // A bare throw passes on the original object; throwing e would slice it to std::exception.
        throw;
    } catch (...) {
        checkDeadline(guard, start);
        if (trace_enabled(ara::log::LogLevel::kFatal)) {
            guard.header(guard.exception_incident).data("string", "unknown exception").write(ara::log::LogLevel::kFatal);
        }
        throw;
    }
    checkDeadline(guard, start);
}

}  // namespace vo::com::cpp_binding
