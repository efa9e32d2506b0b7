// TrInfo: the fields and transforms of TransformationInfo without the process-wide instance; its
// transforms run the conversion with its own fields and change none of them.
#pragma once

#include "china/casm/sm/TransformationBase.h"

namespace china::casm::sm {

class TrInfo : public TransformationBase {
public:
    bool transformGeo(const VPGeoPosition& in, VPGeoPosition& out) override;
    bool transformFixed(const VPFixedLonLat_t& in, VPFixedLonLat_t& out) override;
};

}  // namespace china::casm::sm
