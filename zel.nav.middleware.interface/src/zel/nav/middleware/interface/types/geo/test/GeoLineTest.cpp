// GeoLine: appending, memory counting, lookups by distance, sublines, parts in a box, reduction
// and ordering.
#include "zel/nav/middleware/interface/types/geo/GeoLine.h"
#include "zel/nav/middleware/interface/types/geo/test/GeoTestSupport.h"

#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/common/units/CommonUnitRangeError.h"

#include <gtest/gtest.h>

#include <functional>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace test {
namespace {

using Distance = GeoLine::Distance;
using zel::common::errors::InvalidArgumentException;
using zel::common::units::CommonUnitRangeError;

/// The message of the InvalidArgumentException thrown by `call`, or "" when none is thrown.
std::string argumentError(const std::function<void()>& call) {
    try {
        call();
    } catch (const InvalidArgumentException& e) {
        // The exception's text has further lines after the message, so it is cut at the first line
        // break. Without a break, find gives npos and substr keeps the whole text. Exceptions of
        // other types pass through and fail the calling test.
        const std::string what = e.what();
        return what.substr(0, what.find('\n'));
    }
    return "";
}

// Reads the cumulative lengths back one by one so that a whole line can be compared at once; an
// empty line gives an empty list.
std::vector<std::int32_t> cumulative(const GeoLine& line) {
    std::vector<std::int32_t> result;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The index is signed because getDistance accepts -1 for the last point.
        result.push_back(line.getDistance(static_cast<std::int64_t>(i)).getCount());
    }
    return result;
}

/// Points along the equator `step` units apart with the given cumulative lengths.
GeoLine lineWithLengths(std::initializer_list<std::int32_t> lengths, std::int32_t step = 100) {
    GeoLine line;
    std::int32_t previous = 0;
    std::int32_t longitude = 0;
    for (std::int32_t length : lengths) {
        // append takes the length of one segment, so the cumulative values are turned into
        // differences: {0, 100, 250} is appended as 0, 100 and 150. The step must not be 0,
        // because append skips a repeated position.
        line.append(GeoPosition(0, longitude), Distance(length - previous));
        previous = length;
        longitude += step;
    }
    return line;
}

// Gives the tests a line whose points lie at longitudes 0, 100 and 200 with the same numbers as
// cumulative lengths. A distance d along it therefore falls at longitude d, which makes
// interpolated positions easy to read.
class ThreePointLine : public ::testing::Test {
protected:
    GeoLine line = lineWithLengths({0, 100, 200});
};

TEST(GeoLineTest, AppendSkipsRepeatsAndUsesGivenLengths) {
    GeoLine line;
    // The first point has no segment before it, so the given 500 is ignored and its cumulative
    // distance stays 0.
    line.append(GeoPosition(0, 0), Distance(500));
    // A position equal to the last one is skipped and leaves the length alone.
    line.append(GeoPosition(0, 0));
    EXPECT_EQ(line.size(), 1u);
    EXPECT_EQ(line.getDistance(0).getCount(), 0);
    const GeoPosition near(0, 322);  // about 300 cm away
    EXPECT_EQ(near.getDistance(GeoPosition(0, 0)).getCount(), 300);
    // A given length wins over the measured 300, so the total becomes 500. The next append gives
    // none and adds the measured 300, ending at 800.
    line.append(near, Distance(500));
    line.append(GeoPosition(0, 644));
    EXPECT_EQ(cumulative(line), (std::vector<std::int32_t>{0, 500, 800}));
}

// The sum 100 + 2000000000 leaves the range of Distance. The error must come before positions or
// lengths are touched, or the two lists would no longer have the same number of entries.
TEST(GeoLineTest, OutOfRangeCumulativeDistanceIsNotAppended) {
    GeoLine line = lineWithLengths({0, 100});
    EXPECT_THROW(line.append(GeoPosition(0, 500), Distance(2000000000)), CommonUnitRangeError);
    EXPECT_EQ(line.size(), 2u);
    EXPECT_EQ(line.getDistance(-1).getCount(), 100);
}

TEST(GeoLineTest, CountsItsMemory) {
    GeoLine line;
    // A line with its own counter includes the object itself; heap memory for positions and
    // distances is added on top.
    EXPECT_EQ(line.getMemoryCounter(), sizeof(GeoLine));
    line.append(GeoPosition(1, 1));
    // Capacity is counted, not size. The capacity of the positions serves for both lists, as they
    // are expected to grow in step.
    EXPECT_EQ(line.getMemoryCounter(), sizeof(GeoLine) + line.getPositions().capacity() * sizeof(GeoPosition) +
                                           line.getPositions().capacity() * sizeof(Distance));

    std::uint64_t shared = 0;
    {
        // Given an outside counter, the line books its heap memory there and reports 0 for itself,
        // so that memory shared by several lines isn't counted twice.
        GeoLine counted(&shared);
        counted.reserve(10);
        EXPECT_EQ(counted.getMemoryCounter(), 0u);
        EXPECT_EQ(shared, 10 * (sizeof(GeoPosition) + sizeof(Distance)));
        // A copy doesn't inherit the outside counter. It counts for itself, and as the source has
        // no points, only the object size remains.
        const GeoLine copy(counted);
        EXPECT_EQ(copy.getMemoryCounter(), sizeof(GeoLine));
    }
    // Leaving the scope destroys the line, which must give back exactly what it booked. The
    // counter has to outlive the lines that use it.
    EXPECT_EQ(shared, 0u);

    // An allocator without a counter refuses to allocate instead of handing out uncounted memory.
    CountingAllocator<GeoPosition> noCounter;
    EXPECT_THROW(noCounter.allocate(1), std::bad_alloc);
}

TEST_F(ThreePointLine, IndexPositionAndHeadingAtDistance) {
    // The index is that of the last point whose cumulative distance is not above the one asked
    // for: 150 gives 1, and exactly 100 gives 1 as well. Values before the start give 0 and values
    // past the end give the last index.
    const std::pair<std::int32_t, std::size_t> indices[] = {{-5, 0}, {50, 0}, {100, 1}, {150, 1}, {200, 2}, {250, 2}};
    for (const auto& [distance, index] : indices) {
        EXPECT_EQ(line.getIndexAtDistance(Distance(distance)), index) << distance;
    }
    EXPECT_EQ(line.getGeoPositionAtDistance(Distance(250)), line.getGeoPosition(2));
    EXPECT_EQ(line.getGeoPositionAtDistance(Distance(50)), GeoPosition(0, 50));
    // Distance 175 is 75 of the 100 in the second segment, so the position is longitude 100 + 75.
    EXPECT_EQ(line.getGeoPositionAtDistance(Distance(175)), GeoPosition(0, 175));
    // Past the end the line still has a heading, east, which is 90000 in thousandths of a degree.
    EXPECT_EQ(line.getHeadingAtDistance(Distance(250)).getCount(), 90000);
    // A line along the equator has a box of zero height, which is still a valid result.
    EXPECT_EQ(line.getBoundingBox(), GeoBox(0, 0, 0, 200));
}

// Fractions of a centimetre are dropped, so two different points can have a segment of length 0.
// No share of such a segment can be worked out, and its start is the answer.
TEST(GeoLineTest, ZeroLengthSegmentGivesItsStart) {
    GeoLine line;
    line.append(GeoPosition(0, 0));
    line.append(GeoPosition(0, 1));  // less than a centimetre away
    EXPECT_EQ(line.getDistance(-1).getCount(), 0);
    EXPECT_EQ(line.getGeoPositionAtDistance(Distance(-5)), GeoPosition(0, 0));
}

TEST_F(ThreePointLine, IndexErrors) {
    // An empty line answers 0 for any index tried here, while a line with points refuses indices
    // outside its range.
    EXPECT_EQ(GeoLine().getDistance(-1).getCount(), 0);
    EXPECT_EQ(GeoLine().getDistance(7).getCount(), 0);
    // Index -1 stands for the last point; -2 and the point count 3 are the first invalid values on
    // either side.
    EXPECT_EQ(argumentError([&] { line.getDistance(-2); }), "Invalid List Index");
    EXPECT_EQ(argumentError([&] { line.getDistance(3); }), "Invalid List Index");
    EXPECT_EQ(argumentError([&] { line.getGeoPosition(3); }), "Invalid List Index");
}

// One table covers the methods that need a segment, so each must refuse a single point with the
// same message before it reads any segment.
TEST(GeoLineTest, FewerThanTwoPointsCannotBeAnalysed) {
    GeoLine line;
    line.append(GeoPosition(1, 1));
    const GeoBox box(0, 0, 10, 10);
    const std::function<void()> calls[] = {
        [&] { line.getIndexAtDistance(Distance(0)); },  [&] { line.getGeoPositionAtDistance(Distance(0)); },
        [&] { line.getHeadingAtDistance(Distance(0)); }, [&] { line.getBoundingBox(); },
        [&] { line.intersects(box); },                   [&] { line.getPartsInBox(box); },
        [&] { line.getReducedLine(5); }};
    for (const auto& call : calls) {
        EXPECT_EQ(argumentError(call), "There's no Line to analyse yet.");
    }
}

// Both cut points are interpolated and the original points between them are kept: 50, then point 1
// at 100, then 150.
TEST_F(ThreePointLine, SublineBetweenTwoDistances) {
    const GeoLine sub = line.getSubline(Distance(50), Distance(150));
    ASSERT_EQ(sub.size(), 3u);
    EXPECT_EQ(sub.getGeoPosition(0), GeoPosition(0, 50));
    EXPECT_EQ(sub.getGeoPosition(1), line.getGeoPosition(1));
    EXPECT_EQ(sub.getGeoPosition(2), GeoPosition(0, 150));
    // Distances that fall on the first and last point must not add a second copy of either.
    EXPECT_EQ(line.getSubline(Distance(0), Distance(200)), line);
    // Refused are a reversed range, an end past the length 200, a negative start and a range of no
    // length.
    for (const auto& range : {std::pair<int, int>{150, 50}, {50, 201}, {-1, 100}, {100, 100}}) {
        EXPECT_EQ(argumentError([&] { line.getSubline(Distance(range.first), Distance(range.second)); }),
                  "GeoLine::getSubline paramCheck unsuccessful");
    }
}

// Cumulative distances can't simply be read backwards. The segments 100 and 150 become 150 and
// 100, which gives 0, 150, 250.
TEST(GeoLineTest, ReverseRecomputesFromTheNewStart) {
    GeoLine line = lineWithLengths({0, 100, 250});
    line.reverse();
    EXPECT_EQ(cumulative(line), (std::vector<std::int32_t>{0, 150, 250}));
    EXPECT_EQ(line.getGeoPosition(0), GeoPosition(0, 200));
    // Reversing an empty line is allowed and does nothing.
    GeoLine empty;
    empty.reverse();
    EXPECT_TRUE(empty.empty());
}

TEST(GeoLineTest, AppendLineSkipsTheJointAndKeepsSegmentLengths) {
    GeoLine line = lineWithLengths({0, 100});
    GeoLine other;
    // This point equals the end of the first line, so it is dropped at the joint and adds no
    // length.
    other.append(GeoPosition(0, 100));
    other.append(GeoPosition(0, 200), Distance(70));
    other.append(GeoPosition(0, 300), Distance(30));
    // The segment lengths 70 and 30 are carried over, not measured again from the positions: 100 +
    // 70 = 170 and 170 + 30 = 200.
    line.appendLine(other);
    EXPECT_EQ(cumulative(line), (std::vector<std::int32_t>{0, 100, 170, 200}));

    GeoLine reversed = lineWithLengths({0, 100});
    reversed.appendLineReversed(lineWithLengths({0, 40, 100}));  // from (0,200) back to (0,0)
    EXPECT_EQ(reversed.size(), 5u);
    EXPECT_EQ(reversed.getGeoPosition(2), GeoPosition(0, 200));
    // The reversed line starts at longitude 200, away from the end at 100, so the gap is measured
    // and becomes a segment of its own. After it come the segments in reverse order, 60 and then
    // 40.
    const std::int32_t gap = GeoPosition(0, 100).getDistance(GeoPosition(0, 200)).getCount();
    EXPECT_EQ(cumulative(reversed), (std::vector<std::int32_t>{0, 100, 100 + gap, 160 + gap, 200 + gap}));

    // An empty line is refused with an exception, not silently ignored.
    EXPECT_EQ(argumentError([&] { line.appendLine(GeoLine()); }), "An empty Line should be appended.");
}

/// The box covers longitudes 100 to 300 around the equator.
class PartsInBoxTest : public ::testing::Test {
protected:
    // The points used here lie on the equator, inside the latitudes -10 to 10, so longitude alone
    // decides whether a point is in the box.
    const GeoBox box{-10, 100, 10, 300};
    static GeoLine lineThrough(std::initializer_list<std::int32_t> longitudes) {
        GeoLine line;
        for (std::int32_t lon : longitudes) {
            line.append(GeoPosition(0, lon));
        }
        return line;
    }
};

// Points 150 and 250 are inside. One outside neighbour on each side, 50 and 350, is added so that
// the part reaches across the border; 0 and 400 are dropped.
TEST_F(PartsInBoxTest, OnePartFromTheLastPointBeforeToTheFirstAfter) {
    const auto parts = lineThrough({0, 50, 150, 250, 350, 400}).getPartsInBox(box);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], lineThrough({50, 150, 250, 350}));
}

// The single outside point 350 ends the first part and also begins the second, so neighbouring
// parts may share a point.
TEST_F(PartsInBoxTest, LeavingForOnePointStartsANewPart) {
    const auto parts = lineThrough({0, 150, 350, 250, 400}).getPartsInBox(box);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], lineThrough({0, 150, 350}));
    EXPECT_EQ(parts[1], lineThrough({350, 250, 400}));
}

TEST_F(PartsInBoxTest, OnlyVerticesCount) {
    // The segment from 0 to 400 crosses the box, but neither end lies in it. Parts are found from
    // points, so there are none, whereas intersects looks at the segment and says true.
    EXPECT_TRUE(lineThrough({0, 400}).getPartsInBox(box).empty());
    EXPECT_TRUE(lineThrough({0, 400}).intersects(box));
    // With no outside neighbour to add, a line wholly inside comes back unchanged as one part.
    const auto parts = lineThrough({200, 250}).getPartsInBox(box);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], lineThrough({200, 250}));
}

TEST(GeoLineTest, ReducedLineKeepsEndsAndHalvesTheLongestRanges) {
    GeoLine line;
    for (std::int32_t i = 0; i < 9; ++i) {
        // Even points lie at latitude 0 and odd ones at 1000, a zigzag in which each point is
        // distinct.
        line.append(GeoPosition(i % 2 * 1000, i * 1000));
    }
    const GeoLine two = line.getReducedLine(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two.getGeoPosition(0), line.getGeoPosition(0));
    EXPECT_EQ(two.getGeoPosition(1), line.getGeoPosition(8));
    // After both ends, the next point kept is the middle of the index range 0 to 8, which is 4.
    const GeoLine three = line.getReducedLine(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three.getGeoPosition(1), line.getGeoPosition(4));
    EXPECT_EQ(line.getReducedLine(9), line);
    // Asking for more points than there are returns the line as it is; none are invented.
    EXPECT_EQ(line.getReducedLine(50), line);
}

TEST(GeoLineTest, OrderingAndEquality) {
    const GeoLine shortLine = lineWithLengths({0, 100});
    const GeoLine longLine = lineWithLengths({0, 100, 200});
    // The short line is the beginning of the long one, and the shorter one orders first, as in a
    // dictionary.
    EXPECT_TRUE(shortLine < longLine);
    EXPECT_TRUE(longLine > shortLine);
    // Both comparisons are strict, as sorted containers require: a line is neither before nor
    // after itself.
    EXPECT_FALSE(longLine < longLine);
    EXPECT_FALSE(longLine > longLine);
    // Equal points with other cumulative distances are equal lines.
    EXPECT_EQ(lineWithLengths({0, 100, 200}), lineWithLengths({0, 150, 400}));
    GeoLine other;
    other.append(GeoPosition(0, 0));
    other.append(GeoPosition(1, 0));  // Morton order: (1, 0) before (0, 100)
    // The first points are equal, so the second ones decide. In the interleaved code the highest
    // bit of longitude 100 outweighs the lowest bit of latitude.
    EXPECT_TRUE(other < shortLine);
    EXPECT_NE(other, shortLine);
}

TEST(GeoLineTest, CopiesKeepTheirOwnCounters) {
    const GeoLine line = lineWithLengths({0, 100, 200});
    GeoLine copy(line);
    EXPECT_EQ(copy, line);
    EXPECT_EQ(cumulative(copy), cumulative(line));
    std::uint64_t shared = 0;
    GeoLine assigned(&shared);
    // Assignment takes over points and lengths but keeps the target's counter: the new memory is
    // booked in shared and the line itself still reports 0.
    assigned = line;
    EXPECT_EQ(assigned, line);
    EXPECT_EQ(assigned.getMemoryCounter(), 0u);
    // At least three entries of each kind are booked; the capacity, and so the count, may be
    // larger.
    EXPECT_GE(shared, 3 * (sizeof(GeoPosition) + sizeof(Distance)));
}

}  // namespace
}}  // namespace geo::test
}}}}}  // namespace zel::nav::middleware::interface::types
