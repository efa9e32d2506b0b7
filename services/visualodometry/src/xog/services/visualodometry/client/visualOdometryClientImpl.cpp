/*
 * Subscribes to the visual positions of the visual-odometry service and passes the first record of
 * a sample to the stored callback. setVisualPositionsCallback stores without a lock, so it belongs
 * before init, which hands the frame a function that subscribes and installs the receive handler.
 * From then on the handler goes through frame.receive, until deinit unsubscribes or the destructor
 * shuts the frame down.
 */
#include "xog/services/visualodometry/client/visualOdometryClientImpl.h"

#include "xog/services/common/client/FirstElement.h"

#include "ara/com/types.h"
#include "ara/log/logging.h"

#include <utility>

namespace visualOdometryClient {

namespace {
constexpr const char* kContextId = "VODC";
constexpr const char* kContextDescription = "visualOdometryClientImpl class own context";
constexpr const char* kInitText = "enter visualOdometryClientImpl::init()";
}  // namespace

visualOdometryClientImpl::visualOdometryClientImpl() : logger(ara::log::CreateLogger(kContextId, kContextDescription))
{
}

visualOdometryClientImpl::~visualOdometryClientImpl()
{
    // The handlers capture `this`, so they have to be stopped while the members are still alive.
    frame.shutdown();  // no handler runs once the consumer goes
}

void visualOdometryClientImpl::setVisualPositionsCallback(
    std::function<void(datatypes::DT_visualPositions_struct)>&& callback)
{
    visualPositionsCallback = std::move(callback);
}

void visualOdometryClientImpl::init()
{
    logger.LogInfo() << kInitText;
    frame.init([this] {
        const std::shared_ptr<Proxy> proxy = frame.proxy();
        proxy->visualPositions.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
        // The handler reads the callback from the member for each sample rather than keeping a
        // copy of its own.
        proxy->visualPositions.SetReceiveHandler([this] {
            frame.receive(&Proxy::visualPositions, visualPositionsCallback,
                          xog::services::common::firstElement<datatypes::DT_visualPositions_struct>);
        });
    });
}

void visualOdometryClientImpl::deinit()
{
    frame.deinit([](Proxy& proxy) { proxy.visualPositions.Unsubscribe(); });
}

}  // namespace visualOdometryClient
