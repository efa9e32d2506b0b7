/*
 * Switches the process-wide log core to capturing for the life of a sink and answers queries from
 * copies of the captured records. The core holds the records; just the previous threshold is kept
 * here.
 */
#include "ara/log/capture.h"

#include "ara/log/detail/core.h"

#include <algorithm>

namespace ara::log::testing {

namespace {
// There is a single slot, so a second live sink would overwrite the threshold saved by the first.
LogLevel g_savedThreshold = LogLevel::kInfo;
}

CaptureSink::CaptureSink(LogLevel threshold)
{
    auto& core = detail::Core::instance();
    // Must be read before the next line replaces it.
    g_savedThreshold = core.threshold();
    core.setThreshold(threshold);
    core.startCapture();
}

CaptureSink::~CaptureSink()
{
    auto& core = detail::Core::instance();
    core.stopCapture();
    core.setThreshold(g_savedThreshold);
}

std::vector<Record> CaptureSink::records() const { return detail::Core::instance().captured(); }

std::size_t CaptureSink::count(const std::string& contextId, LogLevel level, const std::string& text) const
{
    // One copy is taken first because each records() call returns a new vector, and both iterators
    // must come from the same one.
    const auto all = records();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Record& r) {
        return r.contextId == contextId && r.level == level && r.text == text;
    }));
}

std::vector<std::string> CaptureSink::texts(const std::string& contextId) const
{
    std::vector<std::string> result;
    for (const auto& r : records()) {
        if (r.contextId == contextId) {
            result.push_back(r.text);
        }
    }
    return result;
}

void CaptureSink::clear() { detail::Core::instance().clearCaptured(); }

}  // namespace ara::log::testing
