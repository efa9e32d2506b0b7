// The landmark value classes: defaults, validity, covariance rules, point access, the corner move,
// polyline growth, lengths, transforms and the record forms.
#include "CornerLandmark.h"
#include "LineLandmark.h"
#include "PlaneLandmark.h"
#include "PointLandmark.h"
#include "PolylineLandmark.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace TavinInterfaces {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

/// The report lines of the captured output with their line and file taken out.
std::vector<std::string> reports(const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text ended by a newline becomes a line; start then moves just past that newline, and a
    // tail without one is dropped.
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        // The first ": " closes the line and file prefix, and adding 2 skips both of its
        // characters. A line without that separator is kept whole, so a comparison still shows it.
        const std::size_t text = line.find(": ");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(line.rfind("Error in line ", 0), 0u) << line;
        lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
    }
    return lines;
}

TEST(LandmarkValues, APointLandmarkHasTheDefaultsAndIsValidUntilInvalidated)
{
    PointLandmark point(1, 2, 2.5);
    EXPECT_EQ(point.getId(), -1);
    EXPECT_EQ(point.getType(), -1);
    EXPECT_EQ(landmarkTypeName(point.getType()), "DEFAULT_LANDMARK");
    EXPECT_EQ(point.getCoordinateFormat(), 0);
    EXPECT_EQ(point.getTimestamp(), 0);
    EXPECT_DOUBLE_EQ(point.getRadius(), 2.5);
    EXPECT_TRUE(point.isValid());
    // Invalidation shows in the timestamp, which becomes -1, whereas the default timestamp of 0
    // still counts as valid.
    point.invalidate();
    EXPECT_EQ(point.getTimestamp(), -1);
    EXPECT_FALSE(point.isValid());

    LineLandmark line(LandmarkPoint(5, 5), LandmarkPoint(6, 6), 1);
    PointLandmark other(0, 0, 0);
    line.setTimestamp(42);
    other.setTimestamp(42);
    // The two landmarks differ in class and in position yet compare equal once both timestamps are
    // 42, so neither difference takes part in the comparison.
    EXPECT_TRUE(line == other);
    other.setTimestamp(43);
    EXPECT_TRUE(line != other);
    EXPECT_EQ(landmarkTypeName(POLE), "POLE");
    // The name lookup has to cope with numbers outside its table on both sides: 15 above and -2
    // below, while -1 is the named default.
    EXPECT_EQ(landmarkTypeName(15), "TYPE_UNKNOWN");
    EXPECT_EQ(landmarkTypeName(-2), "TYPE_UNKNOWN");
}

TEST(LandmarkValues, CovariancesAreStoredOnlyWhenValid)
{
    struct Case {
        Covariance2D covariance;
        bool valid;
    };
    const double nan = std::nan("");
    // The entries run row by row, so the middle two must agree: a gap of 5e-8 passes and 2e-7 does
    // not, which puts the tolerance between them. {1, 1, 1, 1} is symmetric but has determinant
    // 1*1 - 1*1 = 0 and is refused, while the last case gives 2*3 - 0.5*0.5 = 5.75. Negative
    // variances, NaN and infinity are refused as well.
    const std::vector<Case> cases = {
        {{1, 5e-8, 0, 1}, true},   {{1, 2e-7, 0, 1}, false}, {{1, 1, 1, 1}, false},
        {{-1, 0, 0, 1}, false},    {{1, 0, 0, -1}, false},   {{nan, 0, 0, 1}, false},
        {{1, 0, 0, INFINITY}, false}, {{2, 0.5, 0.5, 3}, true},
    };
    for (const Case& c : cases) {
        LandmarkPoint point(0, 0);
        CaptureStdout();
        EXPECT_EQ(point.setCovariance(c.covariance), c.valid) << c.covariance[1];
        const std::vector<std::string> lines = reports(GetCapturedStdout());
        if (c.valid) {
            EXPECT_EQ(point.getCovariance(), c.covariance);
            EXPECT_TRUE(lines.empty());
        } else {
            // A refused matrix leaves the all-zero default in place, so nothing is stored in part.
            EXPECT_EQ(point.getCovariance(), (Covariance2D{0, 0, 0, 0}));
            EXPECT_EQ(lines, std::vector<std::string>{"Covariance is invalid."});
        }
    }

    CaptureStdout();
    // Each refusal is reported twice, first by the check itself and then by the caller that had to
    // give up, so the constructor and the setter together yield four lines in this order.
    PointLandmark refused(0, 0, {1, 1, 1, 1}, 1);
    EXPECT_FALSE(refused.setCovariance({-1, 0, 0, 1}));
    EXPECT_EQ(reports(GetCapturedStdout()),
              (std::vector<std::string>{"Covariance is invalid.",
                                        "Constructor called with invalid covariance. Covariance is not set.",
                                        "Covariance is invalid.", "Can not set covariance matrix."}));
    EXPECT_FALSE(refused.getLandmarkPoint().isCovarianceValid());

    CaptureStdout();
    EXPECT_FALSE(refused.setRadius(-1));
    // A refused width in the constructor leaves 0, while the refused radius above keeps the value
    // that was set before.
    LineLandmark line(LandmarkPoint(0, 0), LandmarkPoint(1, 1), -2);
    EXPECT_EQ(reports(GetCapturedStdout()),
              (std::vector<std::string>{"Can not set radius.", "Can't set negative width."}));
    EXPECT_DOUBLE_EQ(refused.getRadius(), 1);
    EXPECT_DOUBLE_EQ(line.getWidth(), 0);
    // The pair is not all or nothing: the second matrix is singular and makes the call return
    // false, but the first one is valid and stays stored, as the next check shows.
    EXPECT_FALSE(line.setCovariances({1, 0, 0, 1}, {1, 1, 1, 1}));
    EXPECT_EQ(line.getCovariances()[0], 1);
}

TEST(LandmarkValues, PointAccessByIndexAndItsLimits)
{
    LineLandmark line(LandmarkPoint(0, 0), LandmarkPoint(3, 4), 0);
    EXPECT_DOUBLE_EQ(line.getLandmarkPoint(1).x(), 3);
    try {
        line.getLandmarkPoint(2);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Index out of range.");
    }
    PolylineLandmark polyline(4);
    polyline.addPoint(0, 0);
    polyline.addPoint(3, 4);
    try {
        // The index equals the number of points, which is the first one past the end. The cast
        // makes the call go through the const access, so that path has its limit checked too.
        static_cast<const PolylineLandmark&>(polyline).getLandmarkPoint(polyline.getNumberOfPoints());
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "idx out of range.");
    }
    EXPECT_THROW(PointLandmark(0, 0, 0).getLandmarkPoint(1), std::out_of_range);
    EXPECT_THROW(PlaneLandmark(LandmarkPoint(), LandmarkPoint()).getLandmarkPoint(2), std::out_of_range);
    EXPECT_EQ(polyline.getLandmarkPoints().size(), 2u);
    // The list holds pointers to the polyline's own points rather than copies, so the addresses
    // must match.
    EXPECT_EQ(polyline.getLandmarkPoints()[1], &polyline.getLandmarkPoint(1));
}

TEST(LandmarkValues, CornerPointOrderAndTheCornerMove)
{
    // The constructor takes the corner first and then the two leg ends, but access by index walks
    // along the shape: first leg end, corner, second leg end. Mixing up the two orders would swap
    // the corner with a leg end.
    CornerLandmark corner(LandmarkPoint(1, 1), LandmarkPoint(0, 1), LandmarkPoint(1, 0));
    EXPECT_DOUBLE_EQ(corner.getLandmarkPoint(0).x(), 0);  // first leg
    EXPECT_DOUBLE_EQ(corner.getLandmarkPoint(1).x(), 1);  // corner
    EXPECT_DOUBLE_EQ(corner.getLandmarkPoint(2).y(), 0);  // second leg
    EXPECT_THROW(corner.getLandmarkPoint(3), std::out_of_range);

    // Built from one point, all three positions coincide at (5, 5). A leg counts as present only
    // once its end differs from the corner.
    CornerLandmark collapsed(LandmarkPoint(5, 5));
    EXPECT_FALSE(collapsed.hasFirstLeg());
    EXPECT_FALSE(collapsed.hasSecondLeg());
    collapsed.setFirstPoint(LandmarkPoint(6, 5));
    EXPECT_TRUE(collapsed.hasFirstLeg());
    // Moving the corner takes along a leg end that still lies on it. The second end goes from (5,
    // 5) to (7, 7) with the corner, so that leg stays absent, while the first end was set apart at
    // (6, 5) and does not move.
    collapsed.setCorner(LandmarkPoint(7, 7));
    EXPECT_EQ(collapsed.getCorner(), LandmarkPoint(7, 7));
    EXPECT_EQ(collapsed.getSecondPoint(), LandmarkPoint(7, 7));
    EXPECT_EQ(collapsed.getFirstPoint(), LandmarkPoint(6, 5));
}

TEST(LandmarkValues, PolylineGrowthReserveCopiesAndLengths)
{
    PolylineLandmark polyline(0);
    std::vector<std::uint32_t> capacities;
    // Starting from no room, the capacity goes to 1 and then doubles whenever it is full, giving
    // 1, 2 and 4. The segments measure 5 and 4, hence the length of 9 below.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {3, 4}, {3, 8}}) {
        EXPECT_TRUE(polyline.addPoint(x, y));
        capacities.push_back(polyline.getCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1, 2, 4}));
    EXPECT_DOUBLE_EQ(polyline.getLength(), 9.0);
    EXPECT_DOUBLE_EQ(LineLandmark(LandmarkPoint(0, 0), LandmarkPoint(3, 4), 0).getLength(), 5.0);

    // The copy is taken before the source is cut down, so its three points below show that it has
    // storage of its own.
    PolylineLandmark copy(polyline);
    PolylineLandmark& alias = copy;
    copy = alias;  // self-assignment keeps the points
    // Reserving less than the current count cuts points off: of the three only the first remains.
    polyline.reserve(1);
    EXPECT_EQ(polyline.getNumberOfPoints(), 1u);
    CaptureStdout();
    EXPECT_EQ(polyline.printSize(), 1u);
    EXPECT_EQ(GetCapturedStdout(), "Polyline size is 1\n");
    EXPECT_EQ(copy.getNumberOfPoints(), 3u);
    // A copy takes over the capacity of 4 as well as the three points in use.
    EXPECT_EQ(copy.getCapacity(), 4u);
    EXPECT_DOUBLE_EQ(copy.getLength(), 9.0);
    // The target is down to one point here, so the assignment has to bring room for three along
    // with the values.
    polyline = copy;
    EXPECT_EQ(polyline.getLandmarkPoint(2), LandmarkPoint(3, 8));
    // Clearing drops the points but keeps the room, so the capacity is still the 4 taken over from
    // the copy.
    polyline.clear();
    EXPECT_EQ(polyline.getNumberOfPoints(), 0u);
    EXPECT_EQ(polyline.getCapacity(), 4u);
}

TEST(LandmarkValues, TransformRotatesThenMoves)
{
    LandmarkPoint point(1, 0, {1, 0, 0, 2});
    // The turn takes (1, 0) to (0, 1) and the move by (1, 0) then gives (1, 1). Moving first would
    // give (2, 0) and end at (0, 2). The checks allow 1e-12 because the cosine of the rounded
    // angle is not exactly 0.
    point.transform(1.57079632679489661923, 1, 0);  // a quarter turn
    EXPECT_NEAR(point.x(), 1, 1e-12);
    EXPECT_NEAR(point.y(), 1, 1e-12);
    // The covariance is left as it was; turning it along with the point would have swapped the
    // variances to {2, 0, 0, 1}.
    EXPECT_EQ(point.getCovariance(), (Covariance2D{1, 0, 0, 2}));
}

TEST(LandmarkValues, RecordFormsRoundTripAndDropRefusedValues)
{
    PointLandmark point(10.5, 52.25, {0.25, 0, 0, 0.25}, 1.5);
    point.setId(7);
    point.setTimestamp(42);
    point.setType(POLE);
    point.setBelief(0.5);
    point.setCoordinateFormat(WGS84);
    point.setRefPos({1, 2, 3});
    PointLandmarkPlainStruct record = point.toPlainStruct();
    EXPECT_EQ(record.landmark.id, 7);
    EXPECT_EQ(record.point.cov[3], 0.25);
    const PointLandmark back(record);
    EXPECT_EQ(back.getTimestamp(), 42);
    EXPECT_EQ(back.getRefPos(), (RefPos{1, 2, 3}));
    EXPECT_EQ(back.getLandmarkPoint(), point.getLandmarkPoint());
    EXPECT_DOUBLE_EQ(back.getRadius(), 1.5);

    // Both values are made unacceptable in the record itself, which has no checks, so the refusal
    // has to come from the constructor that reads it.
    record.radius = -1;
    record.point.cov[1] = 1;  // asymmetric
    CaptureStdout();
    const PointLandmark refused(record);
    // Only the radius is reported. The asymmetric covariance is dropped without a message, unlike
    // in setCovariance, and both fields end up at zero.
    EXPECT_EQ(reports(GetCapturedStdout()), std::vector<std::string>{"Can not set radius."});
    EXPECT_DOUBLE_EQ(refused.getRadius(), 0);
    EXPECT_EQ(refused.getCovariance(), (Covariance2D{0, 0, 0, 0}));

    CornerLandmark corner(LandmarkPoint(1, 1), LandmarkPoint(0, 1), LandmarkPoint(1, 0));
    const CornerLandmarkPlainStruct cornerRecord = corner.toPlainStruct();
    EXPECT_EQ(cornerRecord.corner.x, 1);  // the corner first
    EXPECT_EQ(CornerLandmark(cornerRecord).getFirstPoint(), corner.getFirstPoint());

    // The array is shared storage, and its first point is a decoy that does not belong to the
    // polyline.
    const point2DWithCov points[] = {{9, 9, {}}, {0, 0, {1, 0, 0, 1}}, {3, 4, {1, 0, 0, 1}}};
    // The last two fields are the number of points, 2, and the index of the first one, 1. The
    // polyline therefore runs from (0, 0) to (3, 4) with length 5; starting at index 0 would bring
    // in (9, 9) and change the length.
    PolylineLandmarkPlainStruct polylineRecord{LandmarkPlainStruct{}, 2.0, 2, 1};
    const PolylineLandmark polyline(polylineRecord, points);
    EXPECT_EQ(polyline.getNumberOfPoints(), 2u);
    EXPECT_EQ(polyline.getCapacity(), 2u);
    EXPECT_DOUBLE_EQ(polyline.getLength(), 5.0);
    EXPECT_EQ(polyline.toPlainStruct().numberOfPoints, 2u);

    LineLandmark line(LandmarkPoint(0, 0), LandmarkPoint(3, 4), 0.5);
    // Going to a record and back must keep the positions exactly, so they are compared without a
    // tolerance.
    EXPECT_EQ(LineLandmark(line.toPlainStruct()).getPositions(), line.getPositions());
    PlaneLandmark plane(LandmarkPoint(1, 2), LandmarkPoint(3, 4));
    EXPECT_EQ(PlaneLandmark(plane.toPlainStruct()).getPointPair(), plane.getPointPair());
}

}  // namespace
}  // namespace TavinInterfaces
