// The positioning tool's positions from outside (a given position, the map matcher's own GNSS
// position, a middleware position) and the map events.
#include "veskcore/positioning/PositioningTool.h"

#include "veskcore/positioning/Error.h"
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vpplsetpos.h"

namespace veskcore {

namespace {

using zel::common::logging::LogLevel;

constexpr ReportSite kSetPositionFailed{32, 1290};

/// The log lines around a set position; each is followed by "(la: " lat " lo: " lon " hd: )" hdg.
const char* const kDRBeforeSetPos = "POSTOOL: DR-POS before setPos: ";
const char* const kGeoBeforeSetPos = "POSTOOL: geoPos before setPos: ";
const char* const kAfterSetPos = "POSTOOL: after setPos: ";
const char* const kGeoFromMiddleware = "POSTOOL: MY: before setPos: ";
const char* const kAfterGeoSetPos = "MY: after setPos: ";

/// The source and mode of the map matcher's own GNSS position, the mode of a middleware position.
constexpr Uint16 kGPSSource = 3;
constexpr Sint32 kGPSMode = 3;
constexpr Sint32 kGeoMode = 7;
/// Every set position starts the candidates again.
constexpr uint8_t kReset = 1;

/// "(la: " latitude " lo: " longitude " hd: )" heading.
struct Place {
    Sint32 latitude;
    Sint32 longitude;
    Sint32 heading;
};

std::ostream& operator<<(std::ostream& out, const Place& place)
{
    return out << "(la: " << place.latitude << " lo: " << place.longitude << " hd: )" << place.heading;
}

/// The fusion layer's DR position and heading; false when it gives either not.
bool drPlace(FL* pFL, Place& place)
{
    if (pFL == nullptr) {
        return false;
    }
    FLPositionInfo position{};
    int32_t gpsReset = 0;
    int32_t heading = 0;
    double variance = 0.0;
    if (vpFLGetDRPositionCB(pFL, &position, &gpsReset) < 0 || FLGetDRHeadingCB(pFL, &heading, &variance) < 0) {
        return false;
    }
    place = Place{position.i32Lat, position.i32Lon, heading};
    return true;
}

}  // namespace

void PositioningTool::setPosition(Uint16 source, const FLPositionInfo& position, Sint32 heading, Sint32 mode,
                                  Error* pError)
{
    if (m_pPL == nullptr) {
        return;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    Place dr{};
    if (drPlace(m_pFL, dr)) {
        ZEL_LOG(m_Logger, LogLevel::Info, kDRBeforeSetPos << dr);
    }
    const Place given{position.i32Lat, position.i32Lon, heading};
    ZEL_LOG(m_Logger, LogLevel::Info, kGeoBeforeSetPos << given);
    if (isStarting()) {
        m_bPositionSetWhileStarting = true;
    }
    const int result = vpPLSetPosition(m_pPL, source, position.i32Lon, position.i32Lat, heading, mode, kReset);
    if (result != 0) {
        report(pError, kSetPositionFailed, result);
        return;
    }
    if (drPlace(m_pFL, dr)) {
        ZEL_LOG(m_Logger, LogLevel::Info, kAfterSetPos << dr);
    }
}

int PositioningTool::forceGPSPosition()
{
    if (m_pPL != nullptr) {
        Error ignored;
        setPosition(kGPSSource, m_pPL->flData.gps, m_pPL->flData.gpsHdg, kGPSMode, &ignored);
    }
    return 0;
}

void PositioningTool::setPositionFromGeo(Uint16 source, const zel::nav::middleware::interface::types::GeoPosition& geo,
                                         Sint32 heading)
{
    if (m_pPL == nullptr) {
        return;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    const Sint32 latitude = vpnds::toEngine(geo.getLatitude());
    const Sint32 longitude = vpnds::toEngine(geo.getLongitude());
    const Place given{latitude, longitude, heading};
    ZEL_LOG(m_Logger, LogLevel::Info, kGeoFromMiddleware << given);
    (void)vpPLSetPosition(m_pPL, source, longitude, latitude, heading, kGeoMode, kReset);
    m_bSetPositionValid = true;
    m_SetPosition = geo;
    m_SetPositionHeading = heading;
    Place dr{};
    if (drPlace(m_pFL, dr)) {
        ZEL_LOG(m_Logger, LogLevel::Info, kAfterGeoSetPos << dr);
    }
}

void PositioningTool::updateDatabase()
{
    if (m_pPL != nullptr) {
        VeskSimpleMutexLocker lock(m_EngineMutex);
        (void)vpPLUpdateDatabase(m_pPL);
    }
}

void PositioningTool::releaseDatabase()
{
    if (m_pPL != nullptr) {
        VeskSimpleMutexLocker lock(m_EngineMutex);
        (void)vpPLReleaseDatabase(m_pPL);
    }
}

}  // namespace veskcore
