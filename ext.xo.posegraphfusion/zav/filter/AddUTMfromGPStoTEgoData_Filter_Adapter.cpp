/*
 * Converts latitude and longitude into easting and northing with the shared frame, working on a
 * copy so that a dropped sample leaves the input untouched. A missing coordinate or a conversion
 * error is logged and gives an empty result, or false from the in-place variant.
 */
#include "zav/filter/AddUTMfromGPStoTEgoData_Filter_Adapter.h"

#include "ara/log/logging.h"

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kXMask;
using pos::egodata::kYMask;
using pos::egodata::kValueSet;
using pos::egodata::kVarianceSet;
using pos::egodata::OptionalEgoData;

namespace ZAV_Filter {

const char* const AddUTMfromGPStoTEgoData_Filter_Adapter::kNoLatLonText =
    "AddUTMfromGPStoTEgoData_Filter_Adapter: drop sample with no LAT/LON set";
const char* const AddUTMfromGPStoTEgoData_Filter_Adapter::kOutsideFrameText =
    "AddUTMfromGPStoTEgoData_Filter_Adapter: drop sample outside the UTM frame of the fusion";

namespace {
constexpr std::uint16_t kPositionMask = kValueSet | kVarianceSet;
}

AddUTMfromGPStoTEgoData_Filter_Adapter::AddUTMfromGPStoTEgoData_Filter_Adapter(
    std::shared_ptr<ZAV::geodesy::UtmFrame> frame)
    : m_frame(std::move(frame))
{
}

OptionalEgoData AddUTMfromGPStoTEgoData_Filter_Adapter::process(const TEgoData& sample)
{
    if (!(sample.validityMasks[kLatMask] & kValueSet) || !(sample.validityMasks[kLonMask] & kValueSet)) {
        ara::log::LogError() << kNoLatLonText;
        return std::nullopt;
    }
    try {
        const ZAV::geodesy::UtmPoint p = m_frame->forward(sample.values.LAT, sample.values.LON);
        TEgoData out = sample;
        out.utmZone = p.zone;
        out.utmNorth = p.north ? 1 : 0;
        out.values.X = p.easting;
        out.values.Y = p.northing;
        // Plain assignment replaces all earlier mask bits of X and Y. The variance bit is set too,
        // while the variance fields keep the input's numbers; the chain's fixed-covariance stage
        // follows later.
        out.validityMasks[kXMask] = kPositionMask;
        out.validityMasks[kYMask] = kPositionMask;
        return out;
    } catch (const GeographicLib::GeographicErr& e) {
        ara::log::LogError() << kOutsideFrameText << e.what();
        return std::nullopt;
    }
}

bool AddUTMfromGPStoTEgoData_Filter_Adapter::convertInPlace(TEgoData& sample)
{
    const std::int32_t zone = sample.utmZone;
    const std::uint8_t north = sample.utmNorth;
    OptionalEgoData out = process(sample);
    if (!out) {
        return false;
    }
    sample = *out;
    // process has written the frame's zone and hemisphere into the copy; putting the caller's back
    // leaves just the position and its masks changed.
    sample.utmZone = zone;
    sample.utmNorth = north;
    return true;
}

}  // namespace ZAV_Filter
