/*
 * Connects the application's two consumers to the map-data service. init() starts the search, each
 * connection subscribes both fields on the proxy of that moment, and the receive handlers pass
 * samples through firstElement to the consumer stored in this object. deinit() takes the
 * subscriptions back.
 */
#include "xog/services/lvm2/client/lvm2ClientImpl.h"

#include "xog/services/common/client/FirstElement.h"

#include "ara/com/types.h"
#include "ara/log/logging.h"

#include <utility>

namespace lvm2Client {

namespace {
constexpr const char* kInitText = "enter lvmClientImpl::init()";
// With kNewestN and room for one sample, a newer sample replaces one that still waits: if 2 and 3
// arrive while 1 is being handled, only 3 is handed on.
constexpr std::size_t kCacheSize = 1;
}  // namespace

using xog::services::common::firstElement;

lvm2ClientImpl::lvm2ClientImpl() : logger(ara::log::CreateLogger(kContextId, kContextDescription)) {}

lvm2ClientImpl::~lvm2ClientImpl()
{
    // Members are destroyed in reverse order of declaration, so both consumers would go before
    // frame; the explicit call ends the handlers first.
    frame.shutdown();  // no handler runs once the consumers go
}

void lvm2ClientImpl::setLinkLayerShortRangeCallback(
    std::function<void(datatypes::DT_linkLayerShortRange_struct)>&& callback)
{
    linkLayerShortRangeCallback = std::move(callback);
}

void lvm2ClientImpl::setLaneLayerCallback(std::function<void(datatypes::DT_laneLayer_struct)>&& callback)
{
    laneLayerCallback = std::move(callback);
}

void lvm2ClientImpl::init()
{
    logger.LogInfo() << kInitText;
    // The lambda runs for each new connection, not once, so it fetches the proxy anew and repeats
    // both subscriptions.
    frame.init([this] {
        const std::shared_ptr<Proxy> proxy = frame.proxy();
        proxy->linkLayerShortRange.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, kCacheSize);
        proxy->linkLayerShortRange.SetReceiveHandler([this] {
            frame.receive(&Proxy::linkLayerShortRange, linkLayerShortRangeCallback,
                          firstElement<datatypes::DT_linkLayerShortRange_struct>);
        });
        proxy->laneLayer.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, kCacheSize);
        proxy->laneLayer.SetReceiveHandler([this] {
            frame.receive(&Proxy::laneLayer, laneLayerCallback, firstElement<datatypes::DT_laneLayer_struct>);
        });
    });
}

void lvm2ClientImpl::deinit()
{
    frame.deinit([](Proxy& proxy) {
        proxy.linkLayerShortRange.Unsubscribe();
        proxy.laneLayer.Unsubscribe();
    });
}

}  // namespace lvm2Client
