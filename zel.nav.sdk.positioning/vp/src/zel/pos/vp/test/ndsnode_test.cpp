// Node query and equal-link filter over the middleware map: successor records, node positions,
// and fallback links that duplicate a main-map link.
#include <gtest/gtest.h>

#include "mwmap.h"
#include "vptest/hostcontext.h"
#include "zel/pos/vp/vpequallinkfilter.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpndsmap.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace {

using namespace mwtest;
using vptest::HostContext;
using zel::common::units::Angle;

constexpr uint8_t kFallback = 2;

class NdsNetwork : public ::testing::Test {
protected:
    NdsNetwork()
    {
        map.routing->addNode(1, kLat, kLon);
        map.routing->addNode(2, kLat, kLon + 1000);
        map.routing->addNode(3, kLat + 5000, kLon + 9000);  // a fallback map's nodes, elsewhere
        map.routing->addNode(4, kLat + 5000, kLon + 9900);
        map.routing->addNode(5, kLat, kLon - 1000);
        main(1, 1, 2);
        fallback(2, 3, 4);  // equal to 1
        fallback(3, 3, 4);  // equal to 1 as well
        fallback(4, 4, 3);  // drawn the other way: not equal
        fallback(5, 3, 4, 5000);
        fallback(6, 4, 3, 5000);
        fallback(7, 1, 2);  // equal to 1, at its nodes
        map.routing->addLink(10, 5, 1, 3000, 3, {}, false);
        map.routing->updateLink(10, [](mwi::routing::BasicLink& b) {
            b.startAngle = Angle(45000);
            b.endAngle = Angle(225000);
        });
        map.install();
    }
    ~NdsNetwork() override { MwMap::uninstall(); }

    void main(int link, int start, int end, int32_t length = 10000)
    {
        mwi::routing::BasicLink& l = map.routing->addLink(link, start, end, length);
        (void)l;
        map.routing->updateLink(link, [](mwi::routing::BasicLink& b) {
            b.startAngle = Angle(90000);
            b.endAngle = Angle(270000);
        });
    }
    void fallback(int link, int start, int end, int32_t length = 10000)
    {
        main(link, start, end, length);
        map.service->types[link] = kFallback;
    }
    std::vector<int> filtered(std::initializer_list<int> links)
    {
        std::list<mwi::routing::GlobalLinkId> ids;
        for (const int link : links) {
            ids.push_back(linkId(link < 0 ? -link : link));
            ids.back().domainId.setValid(link > 0);  // a negative number: the link without its domain
        }
        EqualLinkFilter filter(map.routing.get(), map.service);
        std::vector<int> numbers;
        for (const auto& link : filter.getLinksWithoutEqualFallbackLinks(ids)) {
            numbers.push_back(link.linkId.linkId.data()[5]);
        }
        return numbers;
    }

    MwMap map;
};

TEST_F(NdsNetwork, FallbackLinksEqualToAMainLinkAreRemoved)
{
    EXPECT_EQ((std::vector<int>{}), filtered({}));
    EXPECT_EQ((std::vector<int>{1, 4}), filtered({2, 3, 1, 4}));  // two fallbacks in a row both go
    EXPECT_EQ((std::vector<int>{5, 6}), filtered({5, 6}));        // equal only to each other
    EXPECT_EQ((std::vector<int>{1}), filtered({1, -10, 9}));  // no domain, unknown: left out

    map.routing->updateLink(1, [](mwi::routing::BasicLink& b) { b.startAngle = Angle(91000); });
    EXPECT_EQ((std::vector<int>{2, 1}), filtered({2, 1}));  // start before end: start angles decide
    map.service->types.clear();
    EXPECT_EQ((std::vector<int>{2, 3, 1}), filtered({2, 3, 1}));  // every link from the main map
}

TEST_F(NdsNetwork, AThrowingIntersectionLookUpRemovesNothing)
{
    LoggedLines log("zel.pos.hybridmapping");
    map.throwing.names = {"fillIntersection"};
    EXPECT_EQ((std::vector<int>{2, 3, 1}), filtered({2, 3, 1}));
    EXPECT_EQ(2u, log.count("equalLinkGeometry Caught exc.: fillIntersection failed"));

    map.throwing.names = {"getLink"};
    EXPECT_EQ((std::vector<int>{}), filtered({1, 2}));
    EXPECT_EQ(2u, log.count("getLinksWithoutEqualFallbackLinks Caught exc.: getLink failed"));
}

TEST_F(NdsNetwork, SuccessorsOfANode)
{
    std::unique_ptr<IDBNodeQuery> nodes = vpNDSGetAccessor().createDBNodeQuery();
    ASSERT_NE(nullptr, nodes);
    SuccessorInfoList successors;
    ASSERT_EQ(2, nodes->getSuccessorInfo(nodeId(1), successors));  // link 7 duplicates link 1
    const SuccessorInfo& a = successors[0];
    EXPECT_EQ(VPDBId(linkId(1)), a.linkId);
    EXPECT_EQ(nodeId(1), a.node1Id);
    EXPECT_EQ(nodeId(2), a.node2Id);
    EXPECT_EQ(1, a.passableFromNode1);
    EXPECT_EQ(1, a.passableFromNode2);
    EXPECT_EQ(90000, a.angleAtNode1);
    EXPECT_EQ(270000, a.angleAtNode2);
    EXPECT_EQ(1300, a.width);
    EXPECT_EQ(1300, a.width2);

    // Link 10 has no valid domain, so no segment accessor: its record keeps the unset values.
    const SuccessorInfo& b = successors[1];
    EXPECT_FALSE(b.linkId.isValid());
    EXPECT_FALSE(b.node1Id.domainId.isValid());
    EXPECT_EQ(0, b.passableFromNode1);
    EXPECT_EQ(-1000000, b.width);
    EXPECT_EQ(-1000000, b.width2);
    EXPECT_EQ(45000, b.angleAtNode1);  // its start, node 5, lies west of node 1
    EXPECT_EQ(225000, b.angleAtNode2);

    EXPECT_EQ(4, nodes->getSuccessorInfo(nodeId(1), successors));
}

TEST_F(NdsNetwork, UnknownNodesAndMissingQueriesFail)
{
    HostContext host;
    std::unique_ptr<IDBNodeQuery> nodes = vpNDSGetAccessor().createDBNodeQuery();
    SuccessorInfoList successors;
    EXPECT_EQ(VP_ERR_MAP, HostContext::numberOf(nodes->getSuccessorInfo(nodeId(9), successors)));
    VPNode node;
    node.x = 5;
    EXPECT_EQ(-1, nodes->getNode(nodeId(9), node));
    EXPECT_EQ(0, node.x);
    EXPECT_EQ(0, node.y);
    EXPECT_FALSE(node.nodeId.domainId.isValid());
    ASSERT_EQ(0, nodes->getNode(nodeId(2), node));
    EXPECT_EQ(vpnds::toEngine(kLon + 1000), node.x);
    EXPECT_EQ(vpnds::toEngine(kLat), node.y);
    EXPECT_EQ(nodeId(2), node.nodeId);

    map.throwing.names = {"getLink"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(VP_ERR_MAP, HostContext::numberOf(nodes->getSuccessorInfo(nodeId(1), successors)));
    EXPECT_EQ("Pos-DB-NDS: getSuccessorInfo Caught exc.: getLink failed\n", testing::internal::GetCapturedStdout());
    map.throwing.names.clear();

    // A node query keeps the queries it was made with; a new one without a service fails.
    vpNDSSetDatabase(map.routing, map.laneQuery, nullptr, nullptr, "v");
    EXPECT_EQ(2, nodes->getSuccessorInfo(nodeId(1), successors));
    std::unique_ptr<IDBNodeQuery> noService = vpNDSGetAccessor().createDBNodeQuery();
    EXPECT_EQ(VP_ERR_MAP, HostContext::numberOf(noService->getSuccessorInfo(nodeId(1), successors)));
    EXPECT_EQ(2u, successors.size());
}

}  // namespace
