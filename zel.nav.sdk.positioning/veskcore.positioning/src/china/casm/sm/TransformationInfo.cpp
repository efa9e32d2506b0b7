// TransformationInfo: the process-wide instance and its two transforms.
#include "china/casm/sm/TransformationInfo.h"

namespace china::casm::sm {

namespace {

constexpr veskcore::Uint32 kParamBStep = 2;

}  // namespace

TransformationInfo& TransformationInfo::getInstance()
{
    static TransformationInfo instance;
    return instance;
}

bool TransformationInfo::firstTransformFlag() const
{
    // On the process-wide instance both tests read the same field. Another object gets true only
    // while neither it nor that instance has cleared its flag.
    return isFirstTransform() && getInstance().isFirstTransform();
}

bool TransformationInfo::transformGeo(const VPGeoPosition& in, VPGeoPosition& out)
{
    // Taken before the flag is cleared, so that both runs below hand the core the same value.
    const bool bFlag = firstTransformFlag();
    if (!convertGeo(bFlag, params(), in, out)) {
        return false;
    }
    if (!isFirstTransform()) {
        return true;
    }
    setFirstTransform(false);
    return convertGeo(bFlag, params(), in, out);
}

bool TransformationInfo::transformFixed(const VPFixedLonLat_t& in, VPFixedLonLat_t& out)
{
    const bool bFlag = firstTransformFlag();
    const bool bOk = convertFixed(bFlag, params(), in, out);
    // Stepped after the conversion, which therefore used the old value, and before the result is
    // looked at, so a failed call counts as well.
    setParamB(getParamB() + kParamBStep);
    if (!bOk) {
        return false;
    }
    if (isFirstTransform()) {
        setFirstTransform(false);
    }
    return true;
}

}  // namespace china::casm::sm
