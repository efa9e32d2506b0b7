// Fuzz target: a PL segment built from a link of arbitrary shape points and attribute words.
// The build must refuse or accept the link without reading past its points, and an accepted
// segment ends at its length with at least two records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzcontext.h"
#include "utlist.h"
#include "vptest/shapelinkmap.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplmapprovider.h"
#include "zel/pos/vp/vpplsegment.h"

namespace {

// Input: flags (bit 0: digitised from node 1), the map length (i32), then records of
// {lon, lat, attribute word} (3 × 4 bytes, host order).
constexpr size_t kHeader = 5;
constexpr size_t kRecord = 12;
constexpr size_t kMaxPoints = 64;

/// Reads outside the link end the run.
struct FuzzLink : vptest::ShapeLinkMap {
    bool getShapePoint(VPShapePoint& point, int32_t index) const override
    {
        check(index);
        point = points[static_cast<size_t>(index)];
        return true;
    }
    uint32_t getPackedAttributes(int32_t index) const override
    {
        check(index);
        return attributes[static_cast<size_t>(index)];
    }

    void check(int32_t index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= points.size()) {
            std::abort();  // read past the link
        }
    }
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
    link.attributes.clear();
    for (size_t at = kHeader; at + kRecord <= size; at += kRecord) {
        int32_t values[3];
        std::memcpy(values, data + at, sizeof values);
        link.points.emplace_back(values[0], values[1]);
        link.attributes.push_back(static_cast<uint32_t>(values[2]));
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
