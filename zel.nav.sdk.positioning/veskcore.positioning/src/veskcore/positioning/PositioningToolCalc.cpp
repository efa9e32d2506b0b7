// The positioning tool's calculation, its sensor messages and the queries of the built engine.
#include "veskcore/positioning/PositioningTool.h"

#include "veskcore/positioning/Candidate.h"
#include "veskcore/positioning/Error.h"
#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpfllearned.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpplcycle.h"
#include "zel/pos/vp/vpplio.h"
#include "zel/pos/vp/vpposprocessor.h"

namespace veskcore {

namespace {

// Feeds sensor messages to the fusion layer, runs the map matcher on the result and answers
// queries about both. processMessage moves the shared time base and passes the message on;
// calculate then runs the engine at that time and, when it succeeds, copies the best candidate and
// the fusion values into members. Some queries read those copies, others ask the engine objects
// directly and fall back to a fixed answer when the object is absent. The timestamps and the
// candidate have mutexes of their own, separate from the one held while the engine calculates.
constexpr ReportSite kNoMapMatching{9, 614};
constexpr ReportSite kCalculationFailed{12, 640};
constexpr ReportSite kMessageFailed{61, 575};

/// A step back of more than this many milliseconds starts a new time base.
constexpr Uint32 kTimeBaseStep = 5000;
constexpr int kBestCandidate = 1;
/// Engine positions (1e-5 degree) in candidates (1e-7 degree).
constexpr Sint32 kCandidateScale = 100;
constexpr Sint32 kMilliPerDegree = 1000;
constexpr uint32_t kExternalRequest = 0x80000000u;
// Lets a caller tell a missing map matcher from a distance of 0.
constexpr Sint32 kNoDistance = -1;

}  // namespace

void PositioningTool::updateTimestamp(Uint32 timestamp)
{
    VeskSimpleMutexLocker lock(m_TimestampMutex);
    // Zero is no time, and a short step back is taken as a late message, so the newer time stays.
    // With 10000 stored, 9000 and 5000 are ignored, while 4999 lies 5001 back and is taken over.
    // The subtraction is only reached when the new time is smaller, so it cannot wrap.
    if (timestamp != 0 && (timestamp >= m_Timestamp || m_Timestamp - timestamp > kTimeBaseStep)) {
        m_Timestamp = timestamp;
    }
}

Uint32 PositioningTool::getLastTimestamp()
{
    VeskSimpleMutexLocker lock(m_TimestampMutex);
    return m_Timestamp;
}

Uint32 PositioningTool::getPlayTime()
{
    VeskSimpleMutexLocker lock(m_TimestampMutex);
    return m_PlayTime;
}

void PositioningTool::processMessage(const ISensorMessage* pMsg, Error* pError)
{
    if (pMsg == nullptr) {
        return;
    }
    // The calculation is of the position the newest motion and GNSS messages give. A camera frame,
    // stamped on arrival, moves no position: its time would date a best candidate after the fix
    // it was matched from (a pose-graph estimate that came late by up to a second of the drive).
    if (pMsg->getMsgType() != VP_MSG_CAMERA) {
        updateTimestamp(pMsg->getTimeStamp());
    }
    // The time is only kept here; the next calculate hands it to the engine along with the
    // timestamp.
    if (pMsg->getMsgType() == GPSTimeMsg::kMsgType) {
        if (const auto* time = dynamic_cast<const GPSTimeMsg*>(pMsg)) {
            m_GPSTime = time->m_msg.ui32TowMillis;
        }
    }
    if (m_pFL != nullptr) {
        const int result = vpFLProcessMessage(m_pFL, pMsg);
        if (result != 0) {
            report(pError, kMessageFailed, result);
        }
    }
}

void PositioningTool::calculate(Error* pError)
{
    // Read once, so the calculation, its candidate and m_LastCalculationTime carry the same time
    // even if a message moves the time base meanwhile.
    const Uint32 timestamp = getLastTimestamp();
    if (m_pPL == nullptr) {
        report(pError, kNoMapMatching, 0);
        return;
    }
    int result = 0;
    {
        VeskSimpleMutexLocker lock(m_EngineMutex);
        uint32_t output = 0;
        result = CalcCurrentPosition(m_pPL, static_cast<int32_t>(m_GPSTime.load()), timestamp, &output);
        if (m_pGyroProcessor != nullptr) {
            (void)vpSysAttachGyroProcessor(m_pSystem.get(), m_pGyroProcessor);
        }
    }
    if (result != 0) {
        report(pError, kCalculationFailed, result);
    } else {
        // After a failed calculation these members keep the values of the last successful one.
        takeBestCandidate(timestamp);
        m_LastCalculationTime = timestamp;
        m_SetPositionCount = static_cast<Uint32>(vpPLGetSetPositionCount(m_pPL));
        refreshStatusCache();
    }
    // Has to follow takeBestCandidate, because the scale is stamped with m_CandidateTime.
    takeAVScale();
}

void PositioningTool::takeBestCandidate(Uint32 timestamp)
{
    VPCandidate candidate;
    vpPLCandidateInit(&candidate);
    if (vpPLGetCandidate(m_pPL, kBestCandidate, &candidate) < 0) {
        return;
    }
    VeskSimpleMutexLocker lock(m_CandidateMutex);
    m_bCandidateValid = true;
    // Index 0 is longitude and 1 is latitude, stored in engine units without the scaling of
    // toCandidateUnits.
    m_CandidateLongitude = candidate.position[0];
    m_CandidateLatitude = candidate.position[1];
    // Thousandths of a degree become whole degrees with the fraction dropped: 90500 gives 90.
    m_CandidateHeading = candidate.HeadingFromFL / kMilliPerDegree;
    m_CandidateTime = timestamp;
}

void PositioningTool::takeAVScale()
{
    if (m_pFL == nullptr) {
        return;
    }
    int32_t zeroRate = 0;
    if (vpFLGetAVScaleInfo(m_pFL, &zeroRate, nullptr, &m_AVScale, &m_AVScaleVariance, &m_AVScaleNorm) >= 0) {
        // A time of 0 marks the scale as unusable, and getAVScaleInfo tests just that. A failed
        // read leaves the earlier time standing.
        m_AVScaleTime = m_AVScaleNorm != 0 && m_AVScale > 0.0 ? m_CandidateTime : 0;
    }
}

void PositioningTool::refreshStatusCache()
{
    if (m_pPL == nullptr) {
        return;
    }
    const PLFLData& data = m_pPL->flData;
    m_GPSPosition[0] = data.gps.i32Lon;
    m_GPSPosition[1] = data.gps.i32Lat;
    m_DRPosition[0] = data.dr.i32Lon;
    m_DRPosition[1] = data.dr.i32Lat;
    // An invalid value is cached as 0, so a reader cannot tell it from a real 0.
    m_GPSHeading = data.gpsHdgValid != 0 ? data.gpsHdg : 0;
    m_DRHeading = data.drHdgValid != 0 ? data.drHdg : 0;
    m_Distance = data.distValid != 0 ? data.dist : 0;
    // Previous minus current: 900 followed by 880 gives 20, and both headings have to be valid.
    m_HeadingDelta = data.prevDrHdgValid != 0 && data.drHdgValid != 0 ? data.prevDrHdg - data.drHdg : 0;
}

bool PositioningTool::getEngineCandidate(Sint32 n, VPCandidate& out)
{
    if (m_pPL == nullptr) {
        return false;
    }
    VPCandidate candidate;
    vpPLCandidateInit(&candidate);
    if (vpPLGetCandidate(m_pPL, n, &candidate) < 0) {
        return false;
    }
    // Written only on success, so the caller's candidate is untouched when the map matcher is
    // absent or has no candidate n.
    out = toCandidateUnits(candidate);
    return true;
}

bool PositioningTool::getEngineCandidate(Sint32 n, Candidate& out)
{
    VPCandidate candidate;
    if (!getEngineCandidate(n, candidate)) {
        return false;
    }
    out = Candidate(candidate);
    return true;
}

VPCandidate PositioningTool::toCandidateUnits(const VPCandidate& engine)
{
    VPCandidate converted = engine;
    // 11.6 degrees is 1160000 in the engine and 116000000 here. Even 180 degrees gives 1800000000,
    // which fits a signed 32-bit integer.
    converted.position[0] *= kCandidateScale;
    converted.position[1] *= kCandidateScale;
    return converted;
}

bool PositioningTool::getLastCandidateInfo(Sint32& latitude, Sint32& longitude, Sint32& heading, Uint32& time)
{
    // One lock over all the reads keeps position, heading and time from the same calculation. The
    // outputs are written even when the result is false.
    VeskSimpleMutexLocker lock(m_CandidateMutex);
    latitude = m_CandidateLatitude;
    longitude = m_CandidateLongitude;
    heading = m_CandidateHeading;
    time = m_CandidateTime;
    return m_bCandidateValid;
}

bool PositioningTool::getAVScaleInfo(double& variance, double& scale, std::int16_t& normalisation, Uint32& time)
{
    const Uint32 taken = m_AVScaleTime;
    if (taken == 0) {
        return false;
    }
    variance = m_AVScaleVariance;
    scale = m_AVScale;
    normalisation = m_AVScaleNorm;
    // The stamp is compared again after the values were read. If it changed in between, time comes
    // back as 0, because the values may stem from two calculations.
    time = m_AVScaleTime == taken ? taken : 0;
    return true;
}

bool PositioningTool::isGPSOnly()
{
    return m_pFL != nullptr && vpFLIsGPSOnly(m_pFL) != 0;
}

Sint32 PositioningTool::getSensorMode()
{
    return isGPSOnly() ? 2 : 1;
}

Sint32 PositioningTool::setGPSOnlyMode(bool on)
{
    if (m_pFL != nullptr) {
        (void)vpFLSetGPSOnlyMode(m_pFL, on ? 1 : 0, kExternalRequest);
    }
    return 1;
}

bool PositioningTool::isStarting() const
{
    return m_pPL != nullptr && m_pPL->bColdStart != 0;
}

Sint32 PositioningTool::getCandidateGpsDistance()
{
    return m_pPL != nullptr ? vpPLIsPositionPlausible(m_pPL) : kNoDistance;
}

Sint32 PositioningTool::getCandidateConfidence() const
{
    return m_pPL != nullptr ? m_pPL->m_CandidateConfidence : 0;
}

Sint32 PositioningTool::hasNewPositionData() const
{
    return m_pPL != nullptr && m_pPL->bProbUpdate != 0 ? 1 : 0;
}

void PositioningTool::getGPSPositionInfo(Sint32& latitude, Sint32& longitude, Sint32& heading) const
{
    // The cached pair holds longitude first, while the parameters start with latitude.
    latitude = m_GPSPosition[1];
    longitude = m_GPSPosition[0];
    heading = m_GPSHeading;
}

void PositioningTool::getDRPositionInfo(Sint32& latitude, Sint32& longitude, Sint32& heading) const
{
    latitude = m_DRPosition[1];
    longitude = m_DRPosition[0];
    heading = m_DRHeading;
}

void PositioningTool::getDistanceInfo(Sint32& distance, Sint32& headingDifference) const
{
    distance = m_Distance;
    headingDifference = m_HeadingDelta;
}

bool PositioningTool::getSetPosition(zel::nav::middleware::interface::types::GeoPosition& out) const
{
    // Copied even when no position was set, so the returned flag decides whether out means
    // anything.
    out = m_SetPosition;
    return m_bSetPositionValid;
}

void PositioningTool::addMessageProcessor(ISensorMessageProcessor* pProcessor)
{
    if (m_pFL != nullptr) {
        (void)vpFLAddMessageProcessor(m_pFL, pProcessor);
    }
}

}  // namespace veskcore
