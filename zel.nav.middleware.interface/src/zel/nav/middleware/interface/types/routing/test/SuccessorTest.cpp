// Tests of links, successors, directed link ids and attribute lists.
#include <gtest/gtest.h>

#include "zel/common/errors/IllegalStateException.h"
#include "zel/nav/middleware/interface/types/routing/test/RoutingTestIds.h"
#include "zel/nav/middleware/interface/types/routing/Successor.h"
#include "zel/nav/middleware/interface/types/routing/extended/LinkIdAttributeList.h"
#include "zel/nav/middleware/interface/types/routing/extended/SpeedLimit.h"

namespace routing = zel::nav::middleware::interface::types::routing;
namespace ext = routing::extended;
using routing::BasicLink;
using routing::Successor;
using zel::nav::middleware::interface::types::GeoPosition;

using routing::testids::linkId;
using routing::testids::nodeId;

namespace {

BasicLink linkBetween(std::uint8_t k, std::uint8_t from, std::uint8_t to) {
    BasicLink link;
    link.linkId = linkId(k);
    link.startIntersectionId = nodeId(from);
    link.endIntersectionId = nodeId(to);
    return link;
}

}  // namespace

TEST(BasicLinkTest, NewLinkHasInvalidIdsAndTheCarriedDefaults) {
    const BasicLink link;
    EXPECT_FALSE(link.linkId.domainId.isValid());
    EXPECT_FALSE(link.startIntersectionId.domainId.isValid());
    EXPECT_EQ(0, link.length.getCount());
    EXPECT_EQ(0U, link.attributeFlags);
    EXPECT_EQ(0x8000, link.auxWord);
    EXPECT_EQ((std::array<std::int32_t, 4>{{34, 57, 47, 17}}), link.auxValues);
    BasicLink classed;
    classed.linkClass = 0xF3;
    EXPECT_EQ(3, classed.getRoadClass());
}

TEST(SuccessorTest, CostStartsAsNoTransitionAndAddsUp) {
    Successor successor(linkBetween(1, 1, 2), true);
    EXPECT_EQ(0xFFFF, successor.getCost());
    successor.addCost(7);
    EXPECT_EQ(7, successor.getCost());
    successor.addCost(5);
    EXPECT_EQ(12, successor.getCost());
}

TEST(SuccessorTest, CostSumsStopBelowTheSentinels) {
    Successor successor(linkBetween(1, 1, 2), true);
    successor.addCost(0xFFF0);
    successor.addCost(0x20);
    EXPECT_EQ(0xFFFD, successor.getCost());
    Successor first(linkBetween(1, 1, 2), true);
    first.addCost(0xFFFF);
    EXPECT_EQ(0xFFFD, first.getCost());
}

TEST(SuccessorTest, ConditionMakesTheTransitionConditionalAndStaysAlive) {
    auto condition = std::make_shared<ext::AttributeCondition>();
    std::weak_ptr<ext::AttributeCondition> watch = condition;
    {
        Successor successor(linkBetween(1, 1, 2), true);
        successor.addCost(3);
        successor.addCondition({4, condition});
        condition.reset();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(0xFFFE, successor.getCost());
        successor.addCost(9);
        EXPECT_EQ(0xFFFE, successor.getCost());
        ASSERT_EQ(1U, successor.getConditions().size());
        EXPECT_EQ(4, successor.getConditions()[0].first);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(SuccessorTest, EndNodeMustBeSetBeforeItIsRead) {
    Successor successor(linkBetween(1, 1, 2), false);
    EXPECT_FALSE(successor.hasEndNode());
    try {
        successor.getEndNode();
        FAIL() << "no exception";
    } catch (const zel::common::errors::IllegalStateException& e) {
        EXPECT_EQ("getEndNode called but no EndNode has been set", e.getMessage());
    }
    EXPECT_TRUE(successor.setEndNode(GeoPosition(100, 200)));
    EXPECT_TRUE(successor.hasEndNode());
    EXPECT_EQ(GeoPosition(100, 200), successor.getEndNode());
}

TEST(SuccessorTest, NodesAndDirectionFollowTheStartsHereFlag) {
    const BasicLink link = linkBetween(5, 1, 2);
    const Successor forward(link, true);
    EXPECT_EQ(nodeId(1), forward.getFromNode());
    EXPECT_EQ(nodeId(2), forward.getToNode());
    EXPECT_TRUE(forward.getDirectedLinkId().direction);
    EXPECT_EQ(link.linkId, forward.getDirectedLinkId().linkId);
    const Successor backward(link, false);
    EXPECT_EQ(nodeId(2), backward.getFromNode());
    EXPECT_EQ(nodeId(1), backward.getToNode());
    EXPECT_FALSE(backward.getDirectedLinkId().direction);
}

TEST(AttributeListTest, RangesAndListsStartEmpty) {
    const ext::ValidityRange<zel::common::units::Distance> along;
    EXPECT_EQ(0, along.from.getCount());
    EXPECT_EQ(0, along.to.getCount());
    const ext::ValidityRange<unsigned short> positions;
    EXPECT_EQ(0xFFFF, positions.from);
    EXPECT_EQ(0, positions.to);

    ext::LinkIdAttributeList<ext::SpeedLimit> limits;
    EXPECT_FALSE(limits.linkId.domainId.isValid());
    EXPECT_TRUE(limits.entries.empty());
    limits.entries.push_back({{zel::common::units::Distance(0), zel::common::units::Distance(500)},
                              ext::SpeedLimit(50, ext::SpeedLimit::kKilometresPerHour),
                              1});
    ext::LinkIdAttributeList<ext::SpeedLimit> copy = limits;
    ASSERT_EQ(1U, copy.entries.size());
    EXPECT_EQ(500, copy.entries[0].range.to.getCount());
    EXPECT_EQ(1389, copy.entries[0].value.getSpeed().getCount());

    auto owned = std::make_unique<ext::LinkIdAttributeList<ext::Slope>>();
    owned->entries.push_back({{}, ext::Slope{{1, -2}, {zel::common::units::Distance(10)}}, 0});
    EXPECT_EQ(2U, owned->entries[0].value.values.size());
}
