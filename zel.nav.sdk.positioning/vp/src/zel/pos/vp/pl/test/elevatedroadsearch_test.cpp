// The elevated-road evaluator's network searches on small hand-made networks.
#include <gtest/gtest.h>

#include "vptest/heightevaldouble.h"
#include "zel/pos/vp/pl/elevatedroadsearch.h"

namespace heighttest {
namespace {

// Each test builds a network of a few links in ctx.pool, asks ElevatedRoadSearch about one segment
// and then checks both the answer and what the search left in caches and visited. The arguments of
// a query are the segment, the travel direction, the depth and whether to record. Search objects
// write into the fixture's caches and visited set, so a recording query can change the answer of
// the next one and the order of calls within a test matters. Direction 0 looks ahead at the link's
// second node, direction 1 at its first.
class ElevatedRoadSearchTest : public ::testing::Test {
protected:
    ElevatedRoadSearch search() { return ElevatedRoadSearch(ctx, caches, visited); }
    const PLSegment* seg(int link) { return &ctx.pool.segment(link); }

    ScriptedContext ctx;
    ElevatedRoadCaches caches;
    std::set<VPDBId> visited;
};

// Link 1 from node 1 to node 2; at node 2 an elevated link 2 and a ground link 3.
class TwoLevelsAhead : public ElevatedRoadSearchTest {
protected:
    void SetUp() override
    {
        // The values are link id, left node, right node and the elevated flag; link 3 leaves the
        // flag out and is a ground link.
        ctx.pool.add({1, 1, 2});
        ctx.pool.add({2, 2, 3, true});
        ctx.pool.add({3, 2, 4});
        ctx.pool.connect();
    }
};

TEST_F(TwoLevelsAhead, TheFirstRecordingSearchDecidesForBoth)
{
    auto s = search();
    EXPECT_TRUE(s.isElevatedRoadAhead(seg(1), 0, 2, true));
    // Ground link 3 does leave node 2, yet the answer is false: the first search was recorded for
    // link 1 and settles this one too. With recording off both questions are answered true.
    EXPECT_FALSE(s.isGroundRoadAhead(seg(1), 0, 2, true));
    EXPECT_EQ(1u, caches.elevatedAhead.count(linkId(1)));
    EXPECT_EQ(0u, caches.groundAhead.count(linkId(1)));
    EXPECT_EQ(linkId(2), caches.nextLink.at(linkId(1)));
}

TEST_F(TwoLevelsAhead, GroundAskedFirstAnswersTrueAndElevatedThenFalse)
{
    auto s = search();
    EXPECT_TRUE(s.isGroundRoadAhead(seg(1), 0, 2, true));
    EXPECT_FALSE(s.isElevatedRoadAhead(seg(1), 0, 2, true));
    EXPECT_EQ(1u, caches.groundAhead.count(linkId(1)));
    // The next link follows the question asked first: link 3 here, link 2 when the elevated search
    // comes first.
    EXPECT_EQ(linkId(3), caches.nextLink.at(linkId(1)));
}

TEST_F(TwoLevelsAhead, WithoutRecordingNothingIsCached)
{
    auto s = search();
    EXPECT_TRUE(s.isElevatedRoadAhead(seg(1), 0, 2, false));
    EXPECT_TRUE(s.isGroundRoadAhead(seg(1), 0, 2, false));
    // Recording off must leave no trace at all; an entry in a cache or in visited here could turn
    // the second answer to false.
    EXPECT_TRUE(caches.elevatedAhead.empty());
    EXPECT_TRUE(caches.groundAhead.empty());
    EXPECT_TRUE(visited.empty());
}

TEST_F(TwoLevelsAhead, TravelTheOtherWayLooksAtTheLeftNode)
{
    auto s = search();
    // Direction 1 leads to node 1, where link 1 is the sole link, so the elevated link at node 2
    // plays no part.
    EXPECT_FALSE(s.isElevatedRoadAhead(seg(1), 1, 2, true));
    // A recorded search that finds nothing still marks its segment as visited.
    EXPECT_EQ(1u, visited.count(linkId(1)));
    EXPECT_FALSE(s.isGroundRoadAhead(seg(1), 1, 2, true));
}

// Link 1 (1 -> 2), a ground link 2 of link type 1 (2 -> 3), an elevated link 3 (3 -> 4).
class ThroughLinkType1 : public ElevatedRoadSearchTest {
protected:
    void SetUp() override
    {
        ctx.pool.add({1, 1, 2});
        ctx.pool.add({2, 2, 3, false, true});
        ctx.pool.add({3, 3, 4, true});
        ctx.pool.connect();
    }
};

TEST_F(ThroughLinkType1, ReachesTheElevatedLinkWithDepthTwo)
{
    auto s = search();
    // The first step reaches node 2, where just ground link 2 goes on; the second passes through
    // link 2 to node 3 and meets elevated link 3. Depth 2 is therefore the smallest that succeeds.
    EXPECT_TRUE(s.isElevatedRoadAhead(seg(1), 0, 2, true));
    EXPECT_EQ(1u, caches.elevatedAhead.count(linkId(1)));
    // The recursive call entered its own segment's link into the next-link map.
    EXPECT_EQ(linkId(3), caches.nextLink.at(linkId(2)));
}

TEST_F(ThroughLinkType1, DepthOneStopsAndTheSegmentIsVisited)
{
    auto s = search();
    // The single step is used up at node 2, before link 3 comes into view.
    EXPECT_FALSE(s.isElevatedRoadAhead(seg(1), 0, 1, true));
    EXPECT_EQ(1u, visited.count(linkId(1)));
    // Visited: answered at once, even with depth 2.
    EXPECT_FALSE(s.isElevatedRoadAhead(seg(1), 0, 2, true));
}

TEST_F(ThroughLinkType1, LeadsToElevatedSkipsLinkType1Links)
{
    auto s = search();
    // Same network and depth as the successful isElevatedRoadAhead search, but this one does not
    // go on through link 2, and the failure is kept in notLeading.
    EXPECT_FALSE(s.leadsToElevatedRoad(seg(1), 0, 2, true));
    EXPECT_EQ(1u, caches.notLeading.count(linkId(1)));
    // A link-type-1 segment never leads.
    EXPECT_FALSE(s.leadsToElevatedRoad(seg(2), 0, 2, true));
}

TEST(ElevatedRoadSearchAlone, OnlyTheOwnRecordAheadAnswersFalseAndIsVisited)
{
    ScriptedContext ctx;
    ctx.pool.add({1, 1, 2});
    ctx.pool.connect();
    ElevatedRoadCaches caches;
    std::set<VPDBId> visited;
    ElevatedRoadSearch s(ctx, caches, visited);
    // The sole link at node 2 is link 1 itself. It is a ground link, but a segment must not count
    // as the road ahead of itself.
    EXPECT_FALSE(s.isGroundRoadAhead(&ctx.pool.segment(1), 0, 2, true));
    EXPECT_EQ(1u, visited.count(linkId(1)));
    EXPECT_FALSE(s.isElevatedRoadAhead(&ctx.pool.segment(1), 0, 2, true));
    // A null segment is a valid question and is answered false.
    EXPECT_FALSE(s.isElevatedRoadAhead(nullptr, 0, 2, true));
}

TEST(ElevatedRoadSearchAlone, LeadsToElevatedWithinTwoGroundLinksAndLoadsMissingOnes)
{
    ScriptedContext ctx;
    ctx.pool.add({1, 1, 2});
    ctx.pool.add({2, 2, 3, false, false, true, true, false});  // not in the pool yet
    ctx.pool.add({3, 3, 4, true});
    ctx.pool.connect();
    ElevatedRoadCaches caches;
    std::set<VPDBId> visited;
    ElevatedRoadSearch s(ctx, caches, visited);
    // The way runs from link 1 over ground link 2 to elevated link 3, so the search has to fetch
    // link 2 to get across.
    EXPECT_TRUE(s.leadsToElevatedRoad(&ctx.pool.segment(1), 0, 2, true));
    // Exactly one load: link 2 was the only link left out of the pool.
    EXPECT_EQ(1, ctx.pool.loads());
    EXPECT_EQ(1u, caches.leadsToElevated.count(linkId(1)));
}

// Link 1 (1 -> 2) with links 2 and 3 behind it at node 1.
class LinksBehind : public ElevatedRoadSearchTest {
protected:
    // Link 1 stays the same while each test chooses the two links that touch node 1; call this
    // before searching, as it also connects the network.
    void add(LinkSpec two, LinkSpec three)
    {
        ctx.pool.add({1, 1, 2});
        ctx.pool.add(two);
        ctx.pool.add(three);
        ctx.pool.connect();
    }
};

TEST_F(LinksBehind, NoGroundLinkBehindWhenAllAreMissingFromThePool)
{
    add({2, 5, 1, false, false, true, true, false}, {3, 6, 1, false, false, true, true, false});
    auto s = search();
    // Both links are ground links that end at node 1, but neither is in the pool. They are passed
    // over, not loaded, unlike in leadsToElevatedRoad, so the answer is true with no loads.
    EXPECT_TRUE(s.hasNoGroundLinkBehind(seg(1), 0));
    EXPECT_EQ(0, ctx.pool.loads());
}

TEST_F(LinksBehind, AGroundLinkComingInIsFoundAndCached)
{
    add({2, 5, 1, true}, {3, 6, 1});
    auto s = search();
    // Link 2 is elevated and does not count; link 3 alone makes the answer false.
    EXPECT_FALSE(s.hasNoGroundLinkBehind(seg(1), 0));
    EXPECT_EQ(1u, caches.groundBehind.count(linkId(1)));
}

TEST_F(LinksBehind, AOneWayLinkLeavingTheNodeIsNotBehind)
{
    // Link 3 may only be driven from node 1 away: nothing comes from it.
    add({2, 5, 1, true}, {3, 1, 6, false, false, true, false});
    auto s = search();
    // Link 2 does come in but is elevated, and link 3 is a ground link but cannot be driven
    // towards node 1, so neither is a ground link behind.
    EXPECT_TRUE(s.hasNoGroundLinkBehind(seg(1), 0));
}

TEST_F(LinksBehind, Attribute2LinkBehind)
{
    add({2, 5, 1}, {3, 6, 1});
    // Set directly on the pool's segment, which exists only after add(), and before the search
    // reads it.
    ctx.pool.segment(3).attr26 = 1;
    auto s = search();
    EXPECT_TRUE(s.hasAttribute2LinkBehind(seg(1), 0));
    EXPECT_EQ(1u, caches.attribute2Behind.count(linkId(1)));
    // Travel the other way: behind is node 2, with no link.
    ElevatedRoadCaches fresh;
    // The entry cached above is keyed by link 1 without a direction, so the opposite direction is
    // asked with empty caches.
    ElevatedRoadSearch other(ctx, fresh, visited);
    EXPECT_FALSE(other.hasAttribute2LinkBehind(seg(1), 1));
}

}  // namespace
}  // namespace heighttest
