// Upkeep of the segment set: states around the current segment and when segments are dropped.
#include <gtest/gtest.h>

#include "lanematching/core/dlm/SegmentConverter.h"
#include "lanemodelfixture.h"

using namespace lmtest;
using core::dlm::Segment;
using core::dlm::SegmentConverter;

namespace {

/// Lane groups chained by their connections: Y (5) 90 -> 0, A (1) 0 -> 10, B (2) 10 -> 20,
/// C (3) 20 -> 30, and D (9) 100 -> 200 on its own. A and Y relate to a road feature that never
/// leaves the pool.
struct Chain {
    Chain()
    {
        LMLaneGroup y = laneGroup(5, 1, 90, 0);
        LMLaneGroup a = laneGroup(1, 1, 0, 10);
        y.connectedRoadFeatures = {{roadFeature(7)}};
        a.connectedRoadFeatures = {{roadFeature(7)}};
        full = {lmSegment(1, {y, a, laneGroup(2, 1, 10, 20), laneGroup(3, 1, 20, 30)}),
                lmSegment(2, {laneGroup(9, 1, 100, 200)})};
        withoutA = full;
        withoutA[0].laneGroups.erase(withoutA[0].laneGroups.begin() + 1);
    }

    const Segment* find(uint16_t number) const
    {
        for (const Segment* segment : segments.list) {
            if (segment->laneGroupNumber == number) {
                return segment;
            }
        }
        return nullptr;
    }
    Segment* find(uint16_t number) { return const_cast<Segment*>(static_cast<const Chain*>(this)->find(number)); }

    std::vector<LMSegment> full;
    std::vector<LMSegment> withoutA;
    SegmentConverter converter;
    Segments segments;
};

}  // namespace

TEST(SegmentUpkeepTest, StatesFollowTheCurrentSegment)
{
    Chain chain;
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 0);
    ASSERT_EQ(5u, chain.segments.list.size());
    chain.find(2)->state = Segment::kCurrent;
    EXPECT_EQ(1, chain.converter.transformSegments(chain.full, chain.segments.list, 1, 10));
    ASSERT_EQ(5u, chain.segments.list.size());
    EXPECT_EQ(Segment::kBehind, chain.find(1)->state);   // predecessor of the current
    EXPECT_EQ(Segment::kBehind, chain.find(5)->state);   // predecessor of a behind one
    EXPECT_EQ(Segment::kCurrent, chain.find(2)->state);
    EXPECT_EQ(Segment::kAhead, chain.find(3)->state);
    EXPECT_EQ(Segment::kAhead, chain.find(9)->state);
}

TEST(SegmentUpkeepTest, BehindSegmentLeavingThePoolGoesAtOnce)
{
    Chain chain;
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 0);
    chain.find(2)->state = Segment::kCurrent;
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 10);
    ASSERT_NE(nullptr, chain.find(1));
    chain.converter.transformSegments(chain.withoutA, chain.segments.list, 1, 20);
    EXPECT_EQ(nullptr, chain.find(1));
    EXPECT_EQ(4u, chain.segments.list.size());
    // A behind segment without related road features goes too.
    chain.find(5)->removeConnectedId(roadFeature(7));
    chain.converter.transformSegments(chain.withoutA, chain.segments.list, 1, 30);
    EXPECT_EQ(nullptr, chain.find(5));
    EXPECT_NE(nullptr, chain.find(2));
}

TEST(SegmentUpkeepTest, UnconnectedSegmentAheadGoesWhenOld)
{
    Chain chain;
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 1000);
    chain.find(2)->state = Segment::kCurrent;
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 31000);
    EXPECT_NE(nullptr, chain.find(9));  // exactly 30000 old
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 31001);
    EXPECT_EQ(nullptr, chain.find(9));
    EXPECT_NE(nullptr, chain.find(3));  // connected to the current segment
    // The age is a 32-bit difference: a wrapped time stamp still counts forwards.
    chain.find(3)->timeStamp = 0xFFFFFF00u;
    chain.find(3)->lanes[0]->fromConnection = 500;
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 100);
    EXPECT_NE(nullptr, chain.find(3));
    chain.converter.transformSegments(chain.full, chain.segments.list, 1, 40000);
    EXPECT_EQ(nullptr, chain.find(3));
}
