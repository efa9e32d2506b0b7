// TransformationInfo: the process-wide hook through which the engine would move positions into a
// regional coordinate system before map matching. Its core hands every position back unchanged.
#pragma once

#include "china/casm/sm/TransformationBase.h"

namespace china::casm::sm {

class TransformationInfo : public TransformationBase {
public:
    /// The first transform clears the first-transform flag and runs a second time.
    bool transformGeo(const VPGeoPosition& in, VPGeoPosition& out) override;
    /// Every call adds 2 to parameter B; the first successful one clears the first-transform flag.
    bool transformFixed(const VPFixedLonLat_t& in, VPFixedLonLat_t& out) override;

    /// The process-wide instance, made with the defaults on first use.
    static TransformationInfo& getInstance();

private:
    /// The core's flag: this object's first transform and the process-wide instance's.
    bool firstTransformFlag() const;
};

}  // namespace china::casm::sm
