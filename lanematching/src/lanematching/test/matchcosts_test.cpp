// Camera-line to map-boundary costs: the marking-type table, angles, order, rejection.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/core/matching/BvMapMatch.h"

using namespace zel::nav::sdk::positioning::lanematching;
using core::matching::Assignment;
using core::matching::AssignedPair;
using core::matching::BvMapMatch;
using core::matching::BvMapMatchParams;
using core::matching::MatchCost;
using core::ortho_intersection::MapCrossings;

namespace {

// Checks how BvMapMatch prices a camera line against map boundaries and picks the cheapest one.
// The helpers build lines and boundaries from lateral offsets; an Assignment tells which boundary
// index already carries which line. The tests go from the parts of the cost (marking type, angle,
// order) to bestBoundary, which fills the assignment and the cost, and end with the distance sum
// over assigned pairs.
BvLineIntersection camera(double offset, int32_t type = 1, double quality = 1.0, double heading = 0.0)
{
    BvLineIntersection made;
    made.lateralOffset = offset;
    made.squaredOffset = offset * offset;
    made.markingType = type;
    made.quality = quality;
    made.lineHeading = heading;
    return made;
}

MapIntersectionInfo boundary(double offset, int32_t type = 4, double heading = 0.0)
{
    MapIntersectionInfo made;
    made.kind = MapIntersectionInfo::kBoundary;
    made.lateralOffset = offset;
    made.boundaryType = type;
    made.lineHeading = heading;
    return made;
}

// The result only points into the vector, so the vector has to outlive it; a list built inside a
// call, as in view({}), lasts just until that expression ends.
MapCrossings view(const std::vector<MapIntersectionInfo>& list)
{
    return {list.data(), static_cast<int32_t>(list.size())};
}

}  // namespace

TEST(MatchCostTest, MarkingTypeTable)
{
    struct Cell {
        std::size_t camera;
        std::size_t map;
        double cost;
    };
    // Lists only the pairs that differ from 3.0: camera type 1 on map type 6 costs 0.5, but on map
    // type 2, which has no cell, the loop below expects the full 3.0.
    const std::vector<Cell> matches = {
        {1, 3, 0.0},  {1, 4, 0.0},  {1, 5, 0.0},  {1, 1, 0.25}, {1, 13, 0.25}, {1, 19, 0.25}, {1, 23, 0.25},
        {1, 6, 0.5},  {2, 2, 0.0},  {2, 6, 0.0},  {2, 7, 0.0},  {2, 10, 0.0},  {2, 4, 1.0},   {2, 5, 0.5},
        {3, 7, 0.0},  {4, 13, 0.0}, {5, 12, 0.0}, {6, 13, 0.0}, {7, 12, 0.0},
    };
    const core::matching::MarkingTypeCosts table = core::matching::defaultMarkingTypeCosts();
    for (std::size_t row = 0; row < 12; ++row) {
        for (std::size_t column = 0; column < 26; ++column) {
            double expected = 3.0;
            for (const Cell& cell : matches) {
                if (cell.camera == row && cell.map == column) {
                    expected = cell.cost;
                }
            }
            EXPECT_DOUBLE_EQ(expected, table[row][column]) << row << " " << column;
        }
    }
}

TEST(MatchCostTest, TypeAndAngleParts)
{
    const BvMapMatch match{BvMapMatchParams()};
    const std::vector<MapIntersectionInfo> list = {boundary(0.0, 4), boundary(0.0, 2), boundary(0.0, 3),
                                                   boundary(0.0, 4, 170.0), boundary(0.0, 4, 10.0)};
    const Assignment none;
    EXPECT_DOUBLE_EQ(0.0, match.matchCost(camera(0.5, 1), 0, none, view(list), 0.0).typePart);
    EXPECT_DOUBLE_EQ(3.0, match.matchCost(camera(0.5, 1), 1, none, view(list), 0.0).typePart);
    // Camera type 12 is one past the table's last row, 11, so the cost has to be 3.0 without a row
    // to read.
    EXPECT_DOUBLE_EQ(3.0, match.matchCost(camera(0.5, 12), 2, none, view(list), 0.0).typePart);
    const MatchCost opposite = match.matchCost(camera(0.5, 1), 3, none, view(list), 0.0);
    const MatchCost slanted = match.matchCost(camera(0.5, 1), 4, none, view(list), 0.0);
    // Direction along the line does not count: 170 degrees is 10 short of the reversed line and
    // costs as much as 10. The value equals 40 x (10 / 90)^2 = 4000 / 8100.
    EXPECT_NEAR(40.0 / 81.0, opposite.anglePart, 1e-12);
    EXPECT_NEAR(slanted.anglePart, opposite.anglePart, 1e-12);
    EXPECT_DOUBLE_EQ(opposite.typePart + opposite.anglePart + opposite.orderPart, opposite.withoutDistance);
    EXPECT_DOUBLE_EQ(opposite.withoutDistance + opposite.distanceTerm, opposite.total);
    EXPECT_DOUBLE_EQ(std::numeric_limits<double>::max(), opposite.largest);
}

TEST(MatchCostTest, OrderPenalty)
{
    const BvMapMatch match{BvMapMatchParams()};
    const std::vector<MapIntersectionInfo> sorted = {boundary(-1.75), boundary(1.75), boundary(5.25)};
    // The boundary further right carries a line at 2.0; a line at 3.0 on the middle one lies right of it.
    const Assignment right{{2, AssignedPair{5.25, camera(2.0)}}};
    EXPECT_DOUBLE_EQ(1.0, match.orderPenalty(camera(3.0), 1, right, view(sorted)));
    EXPECT_DOUBLE_EQ(20.0, match.matchCost(camera(3.0), 1, right, view(sorted), 0.0).orderPart);
    EXPECT_DOUBLE_EQ(0.0, match.orderPenalty(camera(1.0), 1, right, view(sorted)));
    const Assignment left{{0, AssignedPair{-1.75, camera(2.0)}}};
    EXPECT_DOUBLE_EQ(1.0, match.orderPenalty(camera(1.0), 1, left, view(sorted)));
    EXPECT_DOUBLE_EQ(0.0, match.orderPenalty(camera(1.0), 1, Assignment(), view(sorted)));
    // A left neighbour lying right of the boundary: the order is crossed.
    const std::vector<MapIntersectionInfo> crossed = {boundary(3.0), boundary(1.0)};
    const Assignment first{{0, AssignedPair{3.0, camera(0.0)}}};
    EXPECT_DOUBLE_EQ(std::numeric_limits<double>::max(), match.orderPenalty(camera(1.0), 1, first, view(crossed)));
}

TEST(MatchCostTest, BestBoundaryAndRejection)
{
    const BvMapMatch match{BvMapMatchParams()};
    const std::vector<MapIntersectionInfo> doubled = {boundary(1.0), boundary(1.0), boundary(8.0)};
    Assignment assignment;
    MatchCost cost;
    ASSERT_TRUE(match.bestBoundary(assignment, cost, camera(1.0), view(doubled), 0.0));
    ASSERT_EQ(1u, assignment.size());
    EXPECT_EQ(0, assignment.begin()->first);  // the first of equal totals
    EXPECT_DOUBLE_EQ(1.0, assignment.begin()->second.boundaryOffset);

    struct Row {
        double quality;
        double penalty;
    };
    // A boundary 20 m off costs more than quality x 15.
    const std::vector<MapIntersectionInfo> far = {boundary(20.0)};
    // The limits are 7.5, 9 and 0, and the boundary costs more than each, so the rows are
    // rejected. Quality 0.6 brings a penalty of 5 while 0.5 brings none; the penalty fills both
    // cost fields and the assignment stays empty.
    for (const Row& row : {Row{0.5, 0.0}, Row{0.6, 5.0}, Row{0.0, 0.0}}) {
        Assignment empty;
        EXPECT_FALSE(match.bestBoundary(empty, cost, camera(0.5, 1, row.quality), view(far), 0.0));
        EXPECT_DOUBLE_EQ(row.penalty, cost.withoutDistance);
        EXPECT_DOUBLE_EQ(row.penalty, cost.total);
        EXPECT_TRUE(empty.empty());
    }
    Assignment empty;
    // Quality is 1.0 here, yet with no boundary to compare with there is no penalty.
    EXPECT_FALSE(match.bestBoundary(empty, cost, camera(0.5), view({}), 0.0));
    EXPECT_DOUBLE_EQ(0.0, cost.total);
    // Every boundary taken: no match, no penalty.
    Assignment taken{{0, AssignedPair{20.0, camera(0.0)}}};
    EXPECT_FALSE(match.bestBoundary(taken, cost, camera(0.5, 1, 0.9), view(far), 0.0));
    EXPECT_DOUBLE_EQ(0.0, cost.total);
}

TEST(MatchCostTest, DistanceSum)
{
    const BvMapMatch match{BvMapMatchParams()};
    const Assignment pairs{{0, AssignedPair{1.0, camera(-0.5)}}, {2, AssignedPair{4.5, camera(3.0)}}};
    // x + c - m is 0.1 for both pairs.
    const double expected = 0.01 * (0.25 / 1.25 + (1.0 - 1.6) / (0.36 + 1.0)) + 0.01 * (9.0 / 10.0 + 2.9 / (8.41 + 1.0));
    // Each pair's square is weighted by a line part and a boundary part, and the boundary part
    // keeps its sign: the first pair gives 0.01 x (0.2 - 0.441) = -0.0024, the second 0.01 x (0.9
    // + 0.308) = 0.0121.
    EXPECT_NEAR(expected, match.distanceSum(pairs, 1.6), 1e-12);
}
