// GPS reorder: lets a lower-ranked candidate take the head of the PO candidate list when the GNSS
// position supports it better in two consecutive cycles. A member of the map-matching object.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpdbid.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpplfwd.h"

class VPGPSReorder {
public:
    VPGPSReorder() { reset(); }

    /// Last segment invalid, last super segment 0, swap pending false.
    void reset();

    /// May exchange the head of the list with an alternative; 0 or positive, or a negative code.
    int32_t checkAndReorderCandidatesByGPS(PLSeg* pBestGpsSegment, utList_o* hPOCandidates,
                                           const GPSDOPMsg_t* pGpsQuality);

    const VPDBId& getLastSegment() const { return m_LastSegment; }
    int16_t getLastSuperSegment() const { return m_i16LastSuperSegment; }
    bool isSwapPending() const { return m_bSwapPending; }

private:
    VPDBId m_LastSegment;
    int16_t m_i16LastSuperSegment;
    bool m_bSwapPending;
};
