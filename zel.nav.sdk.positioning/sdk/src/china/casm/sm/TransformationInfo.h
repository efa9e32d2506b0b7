// TransformationInfo: the process-wide hook that would move positions into a regional coordinate
// system before map matching; in this system it hands every position back unchanged.
#pragma once

#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/vpgeometry.h"

namespace china::casm::sm {

class TransformationInfo {
public:
    virtual ~TransformationInfo() = default;

    /// Writes the transformed position; true on success.
    virtual bool transformGeo(const VPGeoPosition& in, VPGeoPosition& out)
    {
        out = in;
        return true;
    }
    /// The same for {longitude, latitude} in 1e-5 degree.
    virtual bool transformFixed(const VPFixedLonLat_t& in, VPFixedLonLat_t& out)
    {
        out = in;
        return true;
    }

    /// The process-wide instance, made on first use.
    static TransformationInfo& getInstance();
};

}  // namespace china::casm::sm
