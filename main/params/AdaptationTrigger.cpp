/*
 * Runs the adaptation read on a thread of its own and turns an exception into an error record,
 * telling a failed start from a failed read.
 */
#include "params/AdaptationTrigger.h"

#include "ara/log/logging.h"
#include "xog/services/diagnosticdatadistribution/client/diagDataDistClientImpl.h"

#include <exception>
#include <future>
#include <system_error>

namespace zav_params {

void readAdaptationValues(diagDataDistClient::diagDataDistClientImpl& adaptation) noexcept
{
    std::future<void> task;
    try {
        task = std::async(std::launch::async, [&adaptation] { adaptation.updateAdaptationValues(); });
    } catch (const std::system_error& e) {
        ara::log::LogError() << kAdaptationStartFailedText << e.what();
        return;
    }
    try {
        // get() both waits for the task and rethrows what it threw; wait() alone would drop the
        // exception.
        task.get();
    } catch (const std::exception& e) {
        ara::log::LogError() << kAdaptationReadFailedText << e.what();
    } catch (...) {
        ara::log::LogError() << kAdaptationReadFailedText << "unknown exception";
    }
}

}  // namespace zav_params
