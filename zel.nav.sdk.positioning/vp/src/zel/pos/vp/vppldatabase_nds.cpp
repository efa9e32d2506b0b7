// Map access of the engine: the accessor of the process, the operations of map matching on it and
// the database version record.
#include "zel/pos/vp/vppldatabase_nds.h"

#include <atomic>

#include "utsem.h"
#include "zel/common/utils/Crc32.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplmapprovider.h"
#include "zel/pos/vp/vpsignatures.h"

namespace {

const char* const kTxtPlBadSignature = "PL object bad signature";
const char* const kTxtBadSignature = "Bad Signature";
const char* const kTxtNoDbase = "bUseDbase is FALSE";
const char* const kTxtLockFailed = "utSemObjectLock Failed";
const char* const kTxtUnlockFailed = "utSemObjectUnlock Failed";
const char* const kTxtZeroShapes = "Zero Shapes for Link";
const char* const kTxtNoSuccessor = "get Successor FAIL";

constexpr uint32_t kVersionPolynomial = 0x04C11DB7u;
constexpr uint32_t kVersionCrcStart = 0xFFFFFFFFu;
constexpr int32_t kNodeNotFound = -1;

std::atomic<IVPPLMapProvider*> g_pMapProvider{nullptr};

/// The shape-point query while no map is installed: no link has shape points.
class NDSShapePointQuery : public IShapePointQuery {
public:
    int32_t queryShapePoints(const zel::nav::middleware::interface::types::routing::GlobalLinkId&) override
    {
        return VP_ERR_FAIL(m_Utilities.hErrList, VP_ERR_MAP, kTxtZeroShapes);
    }
    int32_t getNumShapePoints() const override { return 0; }
    bool getShapePoint(VPShapePoint&, int32_t) const override { return false; }
    uint32_t getPackedAttributes(int32_t index) const override
    {
        return vpPackShapePointAttributes(getLanes(index), getZLevel(index), getElevationType(index),
                                          getSlope(index));
    }
    bool hasSlopeData() const override { return false; }
    int32_t setUtilities(const utUtilities_t& utilities) override
    {
        m_Utilities = utilities;
        return 1;
    }
    int16_t getSlope(int32_t) const override { return 0; }
    int8_t getZLevel(int32_t) const override { return 0; }
    uint8_t getLanes(int32_t) const override { return 1; }
    uint8_t getElevationType(int32_t) const override { return 0; }

private:
    utUtilities_t m_Utilities{};
};

/// The node query while no map is installed: every node is unknown.
class NDSDBNodeQuery : public IDBNodeQuery {
public:
    int32_t getSuccessorInfo(const zel::nav::middleware::interface::types::routing::GlobalIntersectionId&,
                             SuccessorInfoList&) override
    {
        return VP_ERR_FAIL(nullptr, VP_ERR_MAP, kTxtNoSuccessor);
    }
    int32_t getNode(const zel::nav::middleware::interface::types::routing::GlobalIntersectionId&,
                    VPNode& node) override
    {
        node = VPNode();
        return kNodeNotFound;
    }
};

NDSVPDatabaseAccessor& ndsInstance()
{
    static NDSVPDatabaseAccessor instance;
    return instance;
}

std::string versionText()
{
    IVPPLMapProvider* pProvider = vpPLGetMapProvider();
    return pProvider != nullptr ? pProvider->getVersionText() : ndsInstance().getVersionText();
}

uint32_t versionHash(const std::string& text)
{
    static const struct Table {
        Table() { zel::common::utils::crc32BuildTable(crc, kVersionPolynomial); }
        zel::common::utils::Crc32Table crc;
    } table;
    return zel::common::utils::crc32Update(table.crc, text.data(), text.size(), kVersionCrcStart);
}

uint32_t hashValue(const VPDBVersion* pVersion)
{
    return static_cast<uint32_t>(pVersion->aui8Hash[0]) << 24 | static_cast<uint32_t>(pVersion->aui8Hash[1]) << 16 |
           static_cast<uint32_t>(pVersion->aui8Hash[2]) << 8 | pVersion->aui8Hash[3];
}

bool isPL(const PL* pPL)
{
    return pPL != nullptr && pPL->ui16Signature == VP_SIG_PL;
}

}  // namespace

NDSVPDatabaseAccessor::NDSVPDatabaseAccessor() : m_pShapePointQuery(new NDSShapePointQuery())
{
}

NDSVPDatabaseAccessor::~NDSVPDatabaseAccessor() = default;

std::unique_ptr<IVPSegmentAccessor> NDSVPDatabaseAccessor::getSegmentAccessor(
    const zel::nav::middleware::interface::types::routing::GlobalLinkId&, int)
{
    return nullptr;
}

std::unique_ptr<IDBNodeQuery> NDSVPDatabaseAccessor::createDBNodeQuery()
{
    return std::unique_ptr<IDBNodeQuery>(new NDSDBNodeQuery());
}

IShapePointQuery* NDSVPDatabaseAccessor::getShapePointQuery()
{
    return m_pShapePointQuery.get();
}

IVPDatabaseAccessor& IVPDatabaseAccessor::getInstance()
{
    IVPPLMapProvider* pProvider = vpPLGetMapProvider();
    if (pProvider != nullptr) {
        return pProvider->getAccessor();
    }
    return ndsInstance();
}

IVPPLMapProvider* vpPLInstallMapProvider(IVPPLMapProvider* pProvider)
{
    return g_pMapProvider.exchange(pProvider);
}

IVPPLMapProvider* vpPLGetMapProvider()
{
    return g_pMapProvider.load();
}

int32_t vpPLPoolAddPLSegsInRect(PL* pPL, const int32_t* pRect, void* pPoolContext)
{
    IVPPLMapProvider* pProvider = vpPLGetMapProvider();
    if (pProvider == nullptr || pRect == nullptr) {
        return 0;
    }
    int32_t i32Status = 0;
    for (const auto& linkId : pProvider->getLinksInRect(pRect)) {
        i32Status = pProvider->addSegment(pPL, linkId, pPoolContext);
    }
    return i32Status;
}

int32_t vpPLComputeDBVersion(PL* pPL, VPDBVersion* pVersion)
{
    if (!isPL(pPL)) {
        return VP_ERR_SET(nullptr, UT_ERR_SEV_WARNING, VP_ERR_SIG_PL, kTxtPlBadSignature);
    }
    if (pPL->bUseDbase == 0) {
        return VP_ERR_FAIL(pPL->utilities.hErrList, VP_ERR_MAP, kTxtNoDbase);
    }
    const std::string text = versionText();
    if (text.empty()) {
        pPL->bUseDbase = 0;
        return 0;
    }
    if (pVersion != nullptr) {
        vpPLDBVersionFromText(text, pVersion);
    }
    return 0;
}

int32_t vpPLGetDBVersion(PL* pPL, VPDBVersion* pVersion)
{
    if (pVersion == nullptr) {
        return VP_ERR_FAIL(isPL(pPL) ? pPL->utilities.hErrList : nullptr, VP_ERR_NULL_ARG, "pVersion is NULL");
    }
    vpPLDBVersionClear(pVersion);
    const int32_t i32Status = vpPLComputeDBVersion(pPL, pVersion);
    if (i32Status < 0) {
        vpPLDBVersionClear(pVersion);
    }
    return i32Status;
}

int32_t vpPLSetUseDbase(PL* pPL, int32_t i32On)
{
    if (!isPL(pPL)) {
        return VP_ERR_FAIL(nullptr, VP_ERR_SIG_PL, kTxtBadSignature);
    }
    utErrList_o* hErr = pPL->utilities.hErrList;
    const int32_t i32Lock = utSemObjectLock(pPL->utilities.hSem);
    if (i32Lock < 0) {
        return VP_ERR_TRACE(hErr, i32Lock, kTxtLockFailed);
    }
    if (i32On != 0) {
        pPL->bUseDbase = 1;
        VPDBVersion scratch = {};
        (void)vpPLComputeDBVersion(pPL, &scratch);
        vpPLFillSpeedClassTable(pPL->ai32SpeedClass);
    } else {
        pPL->bUseDbase = 0;
        pPL->bDbaseState = 0;
    }
    pPL->searchCentre = PLSearchCentre();
    const int32_t i32Result = utSemRelease(pPL->utilities.hSem, i32Lock, utSemObjectUnlock, 0);
    if (i32Result < 0) {
        return VP_ERR_TRACE(hErr, i32Result, kTxtUnlockFailed);
    }
    return 0;
}

void vpPLDBVersionFromText(const std::string& text, VPDBVersion* pVersion)
{
    const uint32_t ui32Hash = versionHash(text);
    pVersion->aui8Hash[0] = static_cast<uint8_t>(ui32Hash >> 24);
    pVersion->aui8Hash[1] = static_cast<uint8_t>(ui32Hash >> 16);
    pVersion->aui8Hash[2] = static_cast<uint8_t>(ui32Hash);
    pVersion->aui8Hash[3] = static_cast<uint8_t>(ui32Hash >> 8);
    if (ui32Hash == 0) {
        pVersion->aui8Hash[2] = 1;
    }
    pVersion->ui8Valid = 1;
}

void vpPLDBVersionClear(VPDBVersion* pVersion)
{
    *pVersion = VPDBVersion{};
}

bool vpPLDBVersionIsValid(const VPDBVersion* pVersion)
{
    return pVersion->ui8Valid != 0 && hashValue(pVersion) != 0;
}

bool vpPLDBVersionDiffers(const VPDBVersion* pA, const VPDBVersion* pB)
{
    return !vpPLDBVersionEqual(pA, pB);
}

bool vpPLDBVersionEqual(const VPDBVersion* pA, const VPDBVersion* pB)
{
    return hashValue(pA) == hashValue(pB) && pA->ui8Valid == pB->ui8Valid;
}

int32_t vpPLDBVersionRead(VPDBVersion* pVersion, RawMemBuffer* pBuffer)
{
    for (uint8_t& ui8Byte : pVersion->aui8Hash) {
        ui8Byte = pBuffer->GetUint8();
    }
    pVersion->ui8Valid = pBuffer->GetUint8();
    return 1;
}

int32_t vpPLDBVersionWrite(const VPDBVersion* pVersion, RawMemBuffer* pBuffer)
{
    for (uint8_t ui8Byte : pVersion->aui8Hash) {
        pBuffer->PutUint8(ui8Byte);
    }
    pBuffer->PutUint8(pVersion->ui8Valid);
    return 1;
}

void vpPLFillSpeedClassTable(int32_t* pTable)
{
    // km/h x 1000 + 18 (rounding), divided by 36: cm/s.
    constexpr int32_t kTopSpeed = 170018;  // 170 km/h, class 0
    constexpr int32_t kClassStep = 10000;  // 10 km/h per class
    constexpr int32_t kScale = 36;
    for (int i = 0; i < VPPL_SPEED_CLASS_COUNT; ++i) {
        pTable[i] = (kTopSpeed - kClassStep * i) / kScale;
    }
}

int32_t vpPLCreateLaneGroups(PL*, PLSeg*)
{
    return 0;
}

bool getSegmentIdFromGlobalRoadFeatureId(const zel::nav::middleware::interface::types::common::DirectedRoadFeatureId&,
                                         VPDBId*)
{
    return false;
}

bool getTileAndSimpleRoadFeatureIdFromGlobalRoadFeatureId(
    uint32_t*, uint64_t*, const zel::nav::middleware::interface::types::common::GlobalRoadFeatureId&)
{
    return false;
}
