// TransformationBase: the fields and virtual operations that TransformationInfo and TrInfo share:
// the two transforms, and getters and setters that read and write their field and nothing else.
#pragma once

#include "china/casm/sm/TransformationCore.h"
#include "veskcore/positioning/types/VeskIntegerTypes.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/geometry/vpgeoposition.h"

namespace china::casm::sm {

class TransformationBase {
public:
    virtual ~TransformationBase() = default;

    /// A radian position into the regional system; true on success.
    virtual bool transformGeo(const VPGeoPosition& in, VPGeoPosition& out) = 0;
    /// {longitude, latitude} in 1e-5 degree into the regional system; true on success.
    virtual bool transformFixed(const VPFixedLonLat_t& in, VPFixedLonLat_t& out) = 0;

    virtual bool getOption() const { return m_bOption; }
    virtual veskcore::Uint32 getParamA() const { return m_ParamA; }
    virtual veskcore::Uint32 getParamB() const { return m_ParamB; }
    virtual veskcore::Uint32 getParamC() const { return m_ParamC; }
    virtual bool isFirstTransform() const { return m_bFirstTransform; }
    virtual void setParamA(veskcore::Uint32 ui32Value) { m_ParamA = ui32Value; }
    virtual void setParamB(veskcore::Uint32 ui32Value) { m_ParamB = ui32Value; }
    virtual void setParamC(veskcore::Uint32 ui32Value) { m_ParamC = ui32Value; }
    virtual void setFirstTransform(bool bValue) { m_bFirstTransform = bValue; }
    virtual void setOption(bool bValue) { m_bOption = bValue; }

protected:
    /// The parameters as the getters answer them.
    TransformationParams params() const { return {getParamA(), getParamB(), getParamC()}; }

private:
    veskcore::Uint32 m_ParamA = 1;
    veskcore::Uint32 m_ParamB = 0;
    veskcore::Uint32 m_ParamC = 0;
    bool m_bFirstTransform = true;
    bool m_bOption = false;
};

}  // namespace china::casm::sm
