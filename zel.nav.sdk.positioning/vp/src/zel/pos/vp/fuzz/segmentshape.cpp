// Fuzz target: a PL segment built from a link of arbitrary shape points and attribute words.
// The build must refuse or accept the link without reading past its points, and an accepted
// segment ends at its length with at least two records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzcontext.h"
#include "utlist.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplmapprovider.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

namespace mwi = zel::nav::middleware::interface::types;

// Input: flags (bit 0: digitised from node 1), the map length (i32), then records of
// {lon, lat, attribute word} (3 × 4 bytes, host order).
constexpr size_t kHeader = 5;
constexpr size_t kRecord = 12;
constexpr size_t kMaxPoints = 64;

struct FuzzLink : IVPPLMapProvider, IVPDatabaseAccessor, IShapePointQuery {
    IVPDatabaseAccessor& getAccessor() override { return *this; }
    std::vector<mwi::routing::GlobalLinkId> getLinksInRect(const int32_t*) override { return {}; }
    int32_t addSegment(PL*, const mwi::routing::GlobalLinkId&, void*) override { return 0; }
    std::string getVersionText() override { return ""; }
    std::unique_ptr<IVPSegmentAccessor> getSegmentAccessor(const mwi::routing::GlobalLinkId&, int) override
    {
        return nullptr;
    }
    std::unique_ptr<IDBNodeQuery> createDBNodeQuery() override { return nullptr; }
    IShapePointQuery* getShapePointQuery() override { return this; }

    int32_t queryShapePoints(const mwi::routing::GlobalLinkId&) override { return points.empty() ? -1 : 0; }
    int32_t getNumShapePoints() const override { return static_cast<int32_t>(points.size()); }
    bool getShapePoint(VPShapePoint& point, int32_t index) const override
    {
        check(index);
        point = points[static_cast<size_t>(index)];
        return true;
    }
    uint32_t getPackedAttributes(int32_t index) const override
    {
        check(index);
        return words[static_cast<size_t>(index)];
    }
    bool hasSlopeData() const override { return true; }
    int32_t setUtilities(const utUtilities_t&) override { return 1; }
    int16_t getSlope(int32_t) const override { return 0; }
    int8_t getZLevel(int32_t) const override { return 0; }
    uint8_t getLanes(int32_t) const override { return 1; }
    uint8_t getElevationType(int32_t) const override { return 0; }

    void check(int32_t index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= points.size()) {
            std::abort();  // read past the link
        }
    }

    std::vector<VPShapePoint> points;
    std::vector<uint32_t> words;
};

struct LinkAccessor : VPSegmentAccessor {
    LinkAccessor(int32_t length, bool node1IsStart)
    {
        m_Length = length;
        m_Node1LinkStart = node1IsStart ? 1 : 0;
        m_RoadCategory = 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vp_fuzz::Utilities context;
    static FuzzLink link;
    static PL* pPL = [] {
        auto* pl = new PL(nullptr);
        vpPLInstallMapProvider(&link);
        if (vpPLCreate(pl, &context.utilities, nullptr, nullptr) < 0) {
            std::abort();
        }
        return pl;
    }();
    if (size < kHeader || (size - kHeader) / kRecord > kMaxPoints) {
        return 0;
    }
    int32_t length = 0;
    std::memcpy(&length, data + 1, sizeof length);
    link.points.clear();
    link.words.clear();
    for (size_t at = kHeader; at + kRecord <= size; at += kRecord) {
        int32_t values[3];
        std::memcpy(values, data + at, sizeof values);
        link.points.emplace_back(values[0], values[1]);
        link.words.push_back(static_cast<uint32_t>(values[2]));
    }
    const LinkAccessor accessor(length, (data[0] & 1) != 0);
    PLSegment* segment = nullptr;
    if (vpPLSegCreate(pPL, &accessor, &segment) >= 0) {
        PLSubSeg* last = nullptr;
        if (segment == nullptr || utListSize(segment->subSegList) < 2 || !vpPLSegGetSubSeg(segment, -1, &last) ||
            last->endDist != segment->length) {
            std::abort();
        }
        (void)vpPLSegDestroy(context.hMem, segment, pPL);
    }
    return 0;
}
