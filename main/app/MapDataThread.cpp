// The map-data consumers, which buffer received layers, and the map-data thread, which hands
// them to the hybrid map.
#include "app/posApplication.h"

#include "xog/services/diag/service/DFCCId.h"

#include "ara/log/logging.h"

namespace {

constexpr const char* kLinkReceivedText = "ShortRangeLinkLayer data callback received, number of received links =";
constexpr const char* kLinkEmptyText = "ShortRangeLinkLayer data callback received without data";
constexpr const char* kLaneReceivedText = "LaneLayerData data callback received, number of received linkGroups =";
constexpr const char* kLaneEmptyText = "LaneLayerData data callback received without data";
constexpr const char* kThereAreText = "There are";
constexpr const char* kLinkBufferText = "LVM Link data in the buffer.";
constexpr const char* kLaneBufferText = "LVM Lane data in the buffer.";

}  // namespace

void posApplication::onLinkLayer(LinkLayer layer)
{
    if (hasLayerData(layer, &LinkLayer::linkLayerShortRange)) {
        ara::log::LogInfo() << kLinkReceivedText << layer.linkLayerShortRange->size();
        // Pushed and notified under the wake-up mutex, so a thread about to wait cannot miss it.
        std::lock_guard<std::mutex> guard(mapDataMutex);
        linkLayerRing.push(std::move(layer));
        mapDataWakeUp.notify_one();
    } else {
        ara::log::LogInfo() << kLinkEmptyText;
    }
    diagnosis.refreshMonitor(diagnosisService::kPosInputMap);
}

void posApplication::onLaneLayer(LaneLayer layer)
{
    if (hasLayerData(layer, &LaneLayer::linkGroups)) {
        ara::log::LogInfo() << kLaneReceivedText << layer.linkGroups->size();
        std::lock_guard<std::mutex> guard(mapDataMutex);
        laneLayerRing.push(std::move(layer));
        mapDataWakeUp.notify_one();
    } else {
        ara::log::LogInfo() << kLaneEmptyText;
    }
    diagnosis.refreshMonitor(diagnosisService::kPosInputMap);
}

void posApplication::runMapDataThread()
{
    if (!params.lvm2Enabled || !params.sdkPositioningEnabled || stopRequested) {
        return;
    }
    while (!stopRequested) {
        {
            std::unique_lock<std::mutex> guard(mapDataMutex);
            mapDataWakeUp.wait(guard, [this] {
                return linkLayerRing.size() != 0 || laneLayerRing.size() != 0 || stopRequested;
            });
        }
        if (stopRequested) {
            return;
        }
        LinkLayerRing::Buffer links = linkLayerRing.takeAll();
        ara::log::LogInfo() << kThereAreText << links.size() << kLinkBufferText;
        for (LinkLayer& layer : links) {
            linkSide.filter.storeLinks(layer);
        }
        linkSide.laneLayerStore.convertSetAsideLinkGroups();
        LaneLayerRing::Buffer lanes = laneLayerRing.takeAll();
        ara::log::LogInfo() << kThereAreText << lanes.size() << kLaneBufferText;
        for (LaneLayer& layer : lanes) {
            linkSide.laneLayerStore.addLaneLayer(layer);
        }
        linkSide.lifetime.purge();
        if (!firstBatchDone && mapMatching && middlewarePlugin) {
            mapMatching->getDatabaseClient()->onPluginRegistered(middlewarePlugin.get());
            firstBatchDone = true;
        }
    }
}
