/*
 * Connects the consumers of lane-marking data to the two fields of the service. The setters only
 * store a consumer; init() hands `frame` the step that subscribes both fields and installs their
 * receive handlers on the proxy. Each handler then passes its newest sample through
 * frame.receive() to the stored consumer, which it reads without a lock. deinit() takes the
 * subscriptions back.
 */
#include "xog/services/lanemarkings/client/laneMarkingsClientImpl.h"

#include "xog/services/common/client/FirstElement.h"

#include "ara/com/types.h"
#include "ara/log/logging.h"

#include <utility>

namespace laneMarkingClient {

namespace {
constexpr const char* kContextId = "LMKC";
constexpr const char* kContextDescription = "laneMarkingClient class own context";
constexpr const char* kInitText = "enter laneMarkingsClientImpl::init()";
}  // namespace

using xog::services::common::firstElement;

laneMarkingsClientImpl::laneMarkingsClientImpl() : logger(ara::log::CreateLogger(kContextId, kContextDescription)) {}

// `frame` is the first member and so is destroyed last, after the consumers its handlers read; it
// therefore has to be stopped explicitly here.
laneMarkingsClientImpl::~laneMarkingsClientImpl()
{
    frame.shutdown();  // no handler runs once the consumers go
}

void laneMarkingsClientImpl::setLinesCallback(std::function<void(datatypes::DT_lines_struct)>&& callback)
{
    linesCallback = std::move(callback);
}

void laneMarkingsClientImpl::setScenariosCallback(std::function<void(datatypes::DT_scenarios_struct)>&& callback)
{
    scenariosCallback = std::move(callback);
}

void laneMarkingsClientImpl::setLineFramesCallback(
    std::function<void(std::vector<datatypes::DT_lines_struct>)>&& callback)
{
    lineFramesCallback = std::move(callback);
}

void laneMarkingsClientImpl::init()
{
    logger.LogInfo() << kInitText;
    frame.init([this] {
        const std::shared_ptr<Proxy> proxy = frame.proxy();
        // With a cache of one, a sample that arrives before the handler has run replaces the one
        // still waiting.
        proxy->lines.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
        // The handler captures `this` and not `proxy`: a proxy that stored a handler owning it
        // would never be released.
        proxy->lines.SetReceiveHandler([this] {
            // Decided anew for each sample, so exactly one of the two lines consumers is served.
            if (lineFramesCallback) {
                frame.receive(&Proxy::lines, lineFramesCallback,
                              [](const std::vector<datatypes::DT_lines_struct>& sample) { return sample; });
            } else {
                frame.receive(&Proxy::lines, linesCallback, firstElement<datatypes::DT_lines_struct>);
            }
        });
        proxy->scenarios.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
        proxy->scenarios.SetReceiveHandler([this] {
            frame.receive(&Proxy::scenarios, scenariosCallback, firstElement<datatypes::DT_scenarios_struct>);
        });
    });
}

void laneMarkingsClientImpl::deinit()
{
    // As long as no service has been found there is no proxy to unsubscribe, and the step has no
    // effect.
    frame.deinit([](Proxy& proxy) {
        proxy.lines.Unsubscribe();
        proxy.scenarios.Unsubscribe();
    });
}

}  // namespace laneMarkingClient
