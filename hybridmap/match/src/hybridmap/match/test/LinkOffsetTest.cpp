// The offset of a position along a link's shape, from the link's first node.
#include "hybridmap/match/LinkOffset.h"

#include <gtest/gtest.h>

namespace hybridmap::match {
namespace {

/// 0.001 degree at the equator.
constexpr double kStepM = 111.195;

TEST(LinkOffset, TheFootPointCountsFromTheFirstNodeAlongTheShape)
{
    // East 0.001 degree, then north 0.001 degree.
    osm::NetworkLink link;
    link.points = {{0.0, 0.0}, {0.001, 0.0}, {0.001, 0.001}};
    const struct {
        double lon;
        double lat;
        double offsetM;
    } cases[] = {
        {0.0, 0.0, 0.0},                       // the first node
        {-0.0005, 0.0001, 0.0},                // before it
        {0.0005, 0.0002, kStepM / 2},          // beside the first piece
        {0.0005, -0.0002, kStepM / 2},         // on its other side
        {0.0012, 0.0005, 1.5 * kStepM},        // beside the second piece
        {0.001, 0.002, 2 * kStepM},            // beyond the last node
        {0.0011, -0.0001, kStepM},             // off the corner
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(offsetOnLink(link, c.lon, c.lat), c.offsetM, 0.05) << c.lon << " " << c.lat;
    }
}

TEST(LinkOffset, RepeatedPointsAndOnePointShapesGiveNoNaN)
{
    osm::NetworkLink link;
    link.points = {{0.0, 0.0}, {0.0, 0.0}, {0.001, 0.0}};
    EXPECT_NEAR(offsetOnLink(link, 0.0005, 0.0), kStepM / 2, 0.05);
    link.points = {{0.0, 0.0}};
    EXPECT_DOUBLE_EQ(offsetOnLink(link, 0.0005, 0.0), 0.0);
}

}  // namespace
}  // namespace hybridmap::match
