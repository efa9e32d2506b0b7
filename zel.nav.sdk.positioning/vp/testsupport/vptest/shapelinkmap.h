// ShapeLinkMap: a map access that holds one link's shape points and attribute words and nothing
// else (no links in a rectangle, no segment accessors, no nodes); the users read the points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zel/pos/vp/pl/ishapepointquery.h"
#include "zel/pos/vp/pl/ivpdatabaseaccessor.h"
#include "zel/pos/vp/vpplmapprovider.h"

namespace vptest {

/// getShapePoint and getPackedAttributes are the user's: what a read outside the link does.
class ShapeLinkMap : public IVPPLMapProvider, public IVPDatabaseAccessor, public IShapePointQuery {
public:
    using LinkId = zel::nav::middleware::interface::types::routing::GlobalLinkId;

    IVPDatabaseAccessor& getAccessor() override { return *this; }
    std::vector<LinkId> getLinksInRect(const int32_t*) override { return {}; }
    int32_t addSegment(PL*, const LinkId&, void*) override { return 0; }
    std::string getVersionText() override { return ""; }
    std::unique_ptr<IVPSegmentAccessor> getSegmentAccessor(const LinkId&, int) override { return nullptr; }
    std::unique_ptr<IDBNodeQuery> createDBNodeQuery() override { return nullptr; }
    IShapePointQuery* getShapePointQuery() override { return this; }

    int32_t queryShapePoints(const LinkId&) override { return points.empty() ? -1 : 0; }
    int32_t getNumShapePoints() const override { return static_cast<int32_t>(points.size()); }
    bool hasSlopeData() const override { return true; }
    int32_t setUtilities(const utUtilities_t&) override { return 1; }
    int16_t getSlope(int32_t) const override { return 0; }
    int8_t getZLevel(int32_t) const override { return 0; }
    uint8_t getLanes(int32_t) const override { return 1; }
    uint8_t getElevationType(int32_t) const override { return 0; }

    std::vector<VPShapePoint> points;
    /// The packed attribute word of each point.
    std::vector<uint32_t> attributes;
};

}  // namespace vptest
