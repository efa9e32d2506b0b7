// The landmark search grid, and the landmark vertex metadata that reports moves to it.
#include "SearchGrid.h"
#include "customgraphelements/LandmarkVertexInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Ids = std::vector<std::int32_t>;

TEST(SearchGrid, CellsTruncateTowardZero)
{
    SearchGrid grid(10);
    // Dividing by the cell size and cutting toward zero sends -5 and 5 both to cell 0, so cell 0
    // spans -10 to 10, twice the width of the others; -15 gives -1.5 and thus cell -1.
    const std::vector<std::pair<std::pair<double, double>, SearchGrid::Cell>> cases = {
        {{-5, 5}, {0, 0}}, {{-15, 25}, {-1, 2}}, {{9.99, -9.99}, {0, 0}}, {{10, -10}, {1, -1}}, {{0, 0}, {0, 0}},
    };
    for (const auto& [point, cell] : cases) {
        EXPECT_EQ(grid.getCell(point.first, point.second), cell) << point.first << "," << point.second;
    }
    const auto neighbours = SearchGrid::getNeighbourCells({3, -2});
    // The block is listed by rising x and, within it, rising y, with the cell itself in the
    // middle.
    const std::array<SearchGrid::Cell, 9> expected = {{{2, -3}, {2, -2}, {2, -1}, {3, -3}, {3, -2}, {3, -1}, {4, -3},
                                                       {4, -2}, {4, -1}}};
    EXPECT_EQ(neighbours, expected);
    EXPECT_DOUBLE_EQ(SearchGrid::distance(0, 0, 3, 4), 5.0);
}

TEST(SearchGrid, FarCoordinatesShareTheOutermostCells)
{
    // The outermost cells stay one short of the integer limits, so stepping to a neighbour by 1
    // cannot overflow.
    constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max() - 1;
    constexpr std::int32_t kBottom = std::numeric_limits<std::int32_t>::min() + 1;
    const double inf = std::numeric_limits<double>::infinity();
    SearchGrid grid(10);
    // Values too large for a cell number, infinities included, are held at the outermost cell, and
    // NaN goes to 0. The fourth case divides to kTop + 0.5 and fits without being held back; the
    // fifth divides to two cells beyond each limit and is held.
    const std::vector<std::pair<std::pair<double, double>, SearchGrid::Cell>> cases = {
        {{1e300, -1e300}, {kTop, kBottom}},
        {{inf, -inf}, {kTop, kBottom}},
        {{std::nan(""), 25}, {0, 2}},
        {{10.0 * kTop + 5, -10.0 * kTop - 5}, {kTop, -kTop}},
        {{10.0 * kTop + 20, 10.0 * kBottom - 20}, {kTop, kBottom}},
    };
    for (const auto& [point, cell] : cases) {
        EXPECT_EQ(grid.getCell(point.first, point.second), cell) << point.first << "," << point.second;
    }
    EXPECT_TRUE(grid.add(1, 1e300, -1e300));
    EXPECT_TRUE(grid.add(2, std::nan(""), 0));
    EXPECT_EQ(grid.findNeighbours(1e300, -1e300), Ids{1});
    // Entry 2 sits in cell (0, 0) because of its NaN, but its distance is NaN too and so never
    // falls within the radius.
    EXPECT_EQ(grid.findNeighbours(0, 0), Ids{});
    // Leaving an outermost cell has to work like any other move: the entry is then found near the
    // origin.
    EXPECT_TRUE(grid.updatePosition(1, 1, 1));
    EXPECT_EQ(grid.findNeighbours(0, 0), Ids{1});
}

TEST(SearchGrid, OneIdentifierPerDistanceNearestFirst)
{
    SearchGrid equal(10);
    equal.add(1, 9, 0);
    equal.add(2, -9, 0);
    // Both entries are 9 away, and one distance yields one identifier: the entry added first wins.
    EXPECT_EQ(equal.findNeighbours(0, 0), Ids{1});

    // The farther entry is added first, so the result shows sorting by distance rather than by
    // insertion. A radius of 5 then cuts off the one at 9.
    SearchGrid apart(10);
    apart.add(2, -9, 0);
    apart.add(1, 3, 0);
    EXPECT_EQ(apart.findNeighbours(0, 0), (Ids{1, 2}));
    EXPECT_EQ(apart.findNeighbours(0, 0, 5), Ids{1});
}

TEST(SearchGrid, OnlyTheThreeByThreeBlockIsSearched)
{
    SearchGrid grid(10);
    grid.add(1, 22, 0);
    grid.add(2, 15, 0);
    // Entry 1 is 22 away and within the radius of 25, but it lies in cell (2, 0), outside the
    // block around (0, 0). Entry 2 in cell (1, 0) is found, though not with the default radius
    // below.
    EXPECT_EQ(grid.findNeighbours(0, 0, 25), Ids{2});
    EXPECT_EQ(grid.findNeighbours(0, 0), Ids{});
}

TEST(SearchGrid, AddRemoveAndUpdateKeepEntriesAndIndexTogether)
{
    SearchGrid grid(10);
    EXPECT_TRUE(grid.add(5, 1, 1));
    // A second add under the same identifier is refused and must not overwrite the position, which
    // is read back as (1, 1).
    EXPECT_FALSE(grid.add(5, 50, 50));
    double x = 0;
    double y = 0;
    ASSERT_TRUE(grid.getPosition(5, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1.0, 1.0));

    EXPECT_TRUE(grid.updatePosition(5, 2, 2));
    // The move stays within cell (0, 0). The small radius makes sure the new position is used,
    // since (1, 1) is about 1.41 away.
    EXPECT_EQ(grid.findNeighbours(2, 2, 0.5), Ids{5});
    EXPECT_TRUE(grid.updatePosition(5, 12, 2));
    ASSERT_TRUE(grid.getPosition(5, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(12.0, 2.0));
    EXPECT_EQ(grid.findNeighbours(21, 2, 9.5), Ids{5});   // found from cell (2, 0): it lies in (1, 0)
    EXPECT_EQ(grid.findNeighbours(-11, 2, 25), Ids{});    // 23 away, but not from cell (-1, 0)

    grid.add(3, 0, 0);
    // Identifiers come back in rising order, although 5 was added before 3.
    EXPECT_EQ(grid.getIds(), (Ids{3, 5}));
    EXPECT_FALSE(grid.remove(4));
    EXPECT_FALSE(grid.updatePosition(4, 0, 0));
    // The marker value shows that a failed lookup leaves the output untouched.
    x = -1;
    EXPECT_FALSE(grid.getPosition(4, x, y));
    EXPECT_EQ(x, -1);
    EXPECT_TRUE(grid.remove(5));
    EXPECT_EQ(grid.getIds(), Ids{3});
    EXPECT_EQ(grid.findNeighbours(12, 2), Ids{});
}

// Entries at equal distance compete for a single place in the result, so the identifier returned
// reveals the order inside the cell.
TEST(SearchGrid, AMovedEntryGoesLastInItsNewCellAndAnUpdateInPlaceKeepsItsPlace)
{
    SearchGrid grid(10);
    grid.add(1, 12, 0);  // cell (1, 0), 3 from (15, 0)
    grid.add(3, 11, 0);  // cell (1, 0), 4 from (15, 0)
    grid.add(2, 25, 0);  // cell (2, 0)
    grid.updatePosition(2, 18, 0);  // into cell (1, 0), 3 from (15, 0): after entry 1
    EXPECT_EQ(grid.findNeighbours(15, 0), (Ids{1, 3}));
    grid.updatePosition(1, 18, 0);  // in place: still before entry 2
    EXPECT_EQ(grid.findNeighbours(15, 0), (Ids{1, 3}));
    // With entry 1 gone, entry 2, also 3 away from (15, 0), takes the place it was hidden from.
    grid.remove(1);
    EXPECT_EQ(grid.findNeighbours(15, 0), (Ids{2, 3}));
}

TEST(LandmarkVertexInfo, CountsObservationsAndReportsMovesToItsGrid)
{
    goc::customgraphelements::LandmarkVertexInfo info;
    EXPECT_EQ(info.sourceId, -1);
    EXPECT_EQ(info.getNumObservations(), 0);
    info.incrementObservations();
    info.incrementObservations();
    info.decrementObservations();
    EXPECT_EQ(info.getNumObservations(), 1);

    ::testing::internal::CaptureStderr();
    // Without a grid the move is only reported on the error stream, with no newline at the end,
    // and the call returns normally.
    info.updateSearchGridPosition(1, 2, 42);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "_searchGridPtr is NULL in vertex 42");

    SearchGrid grid(10);
    // The entry must exist under the vertex identifier first, because updating an unknown one
    // changes nothing.
    grid.add(42, 0, 0);
    info.setSearchGrid(&grid);
    info.updateSearchGridPosition(12, 2, 42);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(grid.getPosition(42, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(12.0, 2.0));
    EXPECT_EQ(grid.getCell(x, y), SearchGrid::Cell(1, 0));
}

}  // namespace
