#include "app/posApplication.h"

#include "conversions/doubleToString.h"
#include "zav/geodesy/UtmFrame.h"

#include "ara/log/logging.h"

#include <boost/pool/pool_alloc.hpp>
#include <boost/pool/singleton_pool.hpp>

#include <cstring>

using pos::conversions::doubleToString;
using pos::egodata::TEgoData;
using pos::egodata::zeroEgoData;

namespace {

constexpr const char* kInvalidCoordinatesText = "Position not stored. Invalid coordinates";
constexpr const char* kStoredText = "Position storing in persistency finished with success.";
constexpr const char* kStoreFailedText = "Failed to store position into persistency!";

constexpr std::uint32_t kLinkDatabaseReserve = 100;
constexpr std::uint32_t kLifetimePurgeThreshold = 1024;
constexpr std::uint8_t kLifetimeRemovalThreshold = 10;

/// Hands back the free blocks of the process-wide pool behind an allocator of the hybrid map.
template <typename Allocator>
void releaseFreeBlocks()
{
    using Value = typename Allocator::value_type;
    boost::singleton_pool<boost::pool_allocator_tag, sizeof(Value), boost::default_user_allocator_new_delete,
                          boost::details::pool::default_mutex, 32, 0>::release_memory();
}

Persistency& checked(const std::unique_ptr<Persistency>& storage)
{
    if (!storage) {
        throw std::invalid_argument("the application needs its storage access");
    }
    return *storage;
}

}  // namespace

posApplication::posApplication(std::unique_ptr<Persistency> storage)
    : persistency((checked(storage), std::move(storage))),
      positioningService(&diagnosis),
      gnssChain(std::make_shared<ZAV::geodesy::UtmFrame>()),
      visualChain(gnssChain.frame()),
      estimateLogger(ara::log::CreateLogger(kEstimateLoggerId, kEstimateLoggerDescription)),
      linkSide(kLifetimePurgeThreshold, kLifetimeRemovalThreshold, kLinkDatabaseReserve),
      mapMatchingPositionListener(&positioningService, &diagnosis, &linkSide.lifetime, &outputContext),
      nvmManager(*persistency),
      params(*persistency),
      zavDriver(&zavLib, persistency.get(), &gnssRing, &odometryRing, &diagDataDistClient, &diagnosis),
      stateClient(*persistency, [this] { return prepareShutdown(); })
{
    zavDriver.setUtmFrame(gnssChain.frame());

    positioningService.setAlwaysSendAllValidPositions(params.alwaysSendAllValidPositions);
    positioningService.setMmNewPositionCalculationIntervalMS(params.mmNewPositionCalculationIntervalMS);
    positioningService.setSdkPositioningEnabled(params.sdkPositioningEnabled);
    gnssClient.setParameters(params.recievedGNSSDataLogging, params.ignoreGNSSTimestamps, params.useGNSSDR);
    mapMatchingPositionListener.setFixFirstMapMatchCandidate(params.fixFirstMapMatchCandidate);
}

posApplication::~posApplication()
{
    releaseFreeBlocks<hybridmap::GeoPositionAllocator>();
    releaseFreeBlocks<hybridmap::LinkLaneInfoAllocator>();
}

bool posApplication::storeLastPosition(const TEgoData& record)
{
    const double lat = record.values.LAT;
    const double lon = record.values.LON;
    const double yaw = record.values.Yaw;
    if (lat == 0.0 || lon == 0.0) {
        ara::log::LogWarn() << kInvalidCoordinatesText;
        return false;
    }
    Persistency::Bytes value(ZavDriver::kLastCoordinatesSize);
    std::memcpy(value.data(), &lat, sizeof lat);
    std::memcpy(value.data() + 8, &lon, sizeof lon);
    std::memcpy(value.data() + 16, &yaw, sizeof yaw);
    if (!persistency->controlledSaveBinaryData(value, ZavDriver::kLastCoordinatesKey)) {
        ara::log::LogFatal() << kStoreFailedText;
        return false;
    }
    ara::log::LogInfo() << kStoredText << " Lat: " << doubleToString(lat) << " ,Lon: " << doubleToString(lon)
                        << " ,Heading: " << doubleToString(yaw);
    return true;
}

TEgoData posApplication::lastSentRecord() const
{
    const LastSentPosition::Value sent = zavTiming.lastSent.get();
    TEgoData last = zeroEgoData();
    last.values.LAT = sent.latitude;
    last.values.LON = sent.longitude;
    last.values.Yaw = sent.heading;
    return last;
}

bool posApplication::prepareShutdown()
{
    if (params.zavEnabled) {
        preparedPosition =
            storeLastPosition(lastSentRecord()) ? PreparedPosition::stored : PreparedPosition::notStored;
    }
    if (!params.sdkPositioningEnabled || !positioning) {
        return true;
    }
    positioning->requestRuntimeSave();
    return false;
}
