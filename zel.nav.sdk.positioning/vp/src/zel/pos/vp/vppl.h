// PL: the map-matching object. Its data lives in PL_o; these are the members that map access,
// the candidate evaluators and lane matching use.
#pragma once

#include <cstdint>
#include <memory>

#include "sdlm/SdLmController.h"
#include "uttypes.h"
#include "vp/lanematching/ILaneMatchProcessor.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/pl/vpgpsreorder.h"
#include "zel/pos/vp/vpobject.h"
#include "zel/pos/vp/vppldatabase_nds.h"

/// The position around which segments are searched while the DR position is not valid.
struct PLSearchCentre {
    uint8_t ui8Valid = 0;
    int32_t i32Lon = 0;
    int32_t i32Lat = 0;
    float afInfo[3] = {};  ///< information matrix
};

struct PL_o {
    uint8_t bUseDbase = 0;      ///< map use switched on
    uint8_t bDbaseState = 0;    ///< the second map-state byte, cleared with map use
    int32_t ai32SpeedClass[VPPL_SPEED_CLASS_COUNT] = {};  ///< cm/s per speed class
    utList_o* lPool = nullptr;
    utList_o* gpsPool = nullptr;
    utList_o* hPOCandidates = nullptr;
    PLSearchCentre searchCentre;
    VPDBVersion dbVersion = {};
    VPDBVersion prevDbVersion = {};
    std::shared_ptr<vp::lanematching::ILaneMatchProcessor> laneMatchProcessor;
    SdLmController sdlm;
    IVPDatabaseAccessor* dbAccessor = nullptr;
    VPGPSReorder gpsReorder;
};

struct PL : VPObject, PL_o {
    /// Signature 0 until created; every member in its empty state.
    explicit PL(VPObject* pOwner);

    /// Signature 0.
    int Destroy() override;

    bool couldUseDatabase() const { return bUseDbase != 0; }
    bool isDatabaseUsable() const { return bUseDbase != 0; }
};
