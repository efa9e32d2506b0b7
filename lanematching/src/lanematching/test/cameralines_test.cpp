// Camera lines sampled into BvLines, their codes, and the move into map coordinates.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/CameraLineTransformer.h"
#include "lanematching/Geodesy.h"

using namespace zel::nav::sdk::positioning::lanematching;

namespace {

CameraLaneLine line(int16_t lateralOffset, int32_t curvature = 0, uint8_t lineId = 1, uint16_t quality = 800)
{
    CameraLaneLine made;
    made.lateralOffset = lateralOffset;
    made.curvature = curvature;
    made.lineId = lineId;
    made.quality = quality;
    return made;
}


}  // namespace

class CameraLineTest : public ::testing::Test {
protected:
    /// The frame without a position: the samples stay in vehicle coordinates.
    void transform(const std::vector<CameraLaneLines>& groups)
    {
        frame->position.heading = kNaN;
        transformer.transform(*frame, groups);
    }

    CameraLineTransformer transformer;
    std::unique_ptr<LaneMatchFrame> frame = std::make_unique<LaneMatchFrame>();
};

TEST_F(CameraLineTest, SamplesEveryTwoMetresUpToSix)
{
    struct Row {
        int16_t offset;
        int32_t curvature;
        std::array<double, 4> y;
    };
    for (const Row& row : {Row{1750, 0, {1.75, 1.75, 1.75, 1.75}}, Row{0, 200, {0.0, 0.002, 0.004, 0.006}},
                           Row{-1500, -100, {-1.5, -1.501, -1.502, -1.503}}}) {
        SCOPED_TRACE(row.offset);
        transform({{line(row.offset, row.curvature)}});
        ASSERT_EQ(1, frame->lineCount);
        const BvLine& bv = frame->lines[0];
        ASSERT_EQ(4, bv.count);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(2.0 * i, bv.points[i].longitude);
            EXPECT_NEAR(row.y[i], bv.points[i].latitude, 1e-12);
        }
        EXPECT_DOUBLE_EQ(0.8, bv.quality);
    }
}

TEST_F(CameraLineTest, CodeMaps)
{
    struct Row {
        uint8_t camera;
        int32_t marking;
        int32_t colour;
    };
    for (const Row& row : {Row{0, 0, 0}, Row{1, 1, 1}, Row{2, 2, 2}, Row{3, 6, 3}, Row{4, 11, 4}, Row{5, 3, 5},
                           Row{6, 9, 5}, Row{7, 10, 5}, Row{9, 10, 5}, Row{255, 10, 5}}) {
        SCOPED_TRACE(static_cast<int>(row.camera));
        EXPECT_EQ(row.marking, bvMarkingType(row.camera));
        EXPECT_EQ(row.colour, bvColour(row.camera));
    }
    CameraLaneLine coded = line(0);
    coded.markingType = 4;
    coded.colour = 7;
    transform({{coded}});
    EXPECT_EQ(11, frame->lines[0].markingType);
    EXPECT_EQ(5, frame->lines[0].colour);
}

TEST_F(CameraLineTest, UnusableLinesAndTheLimitOf53)
{
    transform({{line(0, 0, CameraLaneLine::kNoLine), line(100, 0, 1, 0), line(200)}});
    ASSERT_EQ(1, frame->lineCount);
    EXPECT_DOUBLE_EQ(0.2, frame->lines[0].points[0].latitude);

    transform({CameraLaneLines(60, line(300))});
    EXPECT_EQ(53, frame->lineCount);
    transform({CameraLaneLines(50, line(300)), CameraLaneLines(10, line(400))});
    EXPECT_EQ(53, frame->lineCount);
    EXPECT_DOUBLE_EQ(0.4, frame->lines[52].points[0].latitude);

    transform({});
    EXPECT_EQ(0, frame->lineCount);
    transform({{}});
    EXPECT_EQ(0, frame->lineCount);
}

TEST_F(CameraLineTest, MapCoordinatesAroundThePosition)
{
    struct Row {
        double longitude;
        double heading;
    };
    // West of 0 degrees too: the frame has a position whenever its heading is a number.
    for (const Row& row : {Row{10.0, 0.0}, Row{-1.0, 90.0}}) {
        SCOPED_TRACE(row.longitude);
        frame->position = PredictedPosition{1000, row.heading, row.longitude, 50.0, 0.0, 0.0};
        transformer.transform(*frame, {{line(1750)}});
        ASSERT_EQ(1, frame->lineCount);
        const geos::geom::Coordinate position(row.longitude, 50.0);
        const BvLine& bv = frame->lines[0];
        for (std::size_t i = 0; i < 4; ++i) {
            const geos::geom::Coordinate point(bv.points[i].longitude, bv.points[i].latitude);
            EXPECT_NEAR(std::hypot(2.0 * i, 1.75), geodesicDistance(position, point), 0.02);
        }
        // 1.75 m to the left of the heading at the vehicle.
        const geos::geom::Coordinate first(bv.points[0].longitude, bv.points[0].latitude);
        EXPECT_NEAR(normalizeDeg360(row.heading - 90.0), initialBearingDeg(position, first), 0.01);
    }
}

TEST_F(CameraLineTest, ConvertsOnlyWhileTheFrameHasRoom)
{
    struct Row {
        int32_t count;
        bool converted;
        int32_t after;
    };
    for (const Row& row : {Row{0, true, 2}, Row{51, true, 53}, Row{52, true, 53}, Row{53, false, 53},
                           Row{60, false, 60}}) {
        SCOPED_TRACE(row.count);
        frame->lines[52] = BvLine();
        int32_t count = row.count;
        EXPECT_EQ(row.converted, transformer.convertLinesIfRoom({line(100), line(200)}, *frame, count));
        EXPECT_EQ(row.after, count);
        EXPECT_EQ(row.count == 52 || row.count == 51 ? 4 : 0, frame->lines[52].count);
    }
}

class CameraLineHistoryTest : public ::testing::Test {
protected:
    /// The frame of a vehicle `north` metres north of (10, 50), heading north, with camera lines
    /// at the lateral offsets (millimetres, positive to the left), in map coordinates.
    void see(double north, const std::vector<int16_t>& offsets)
    {
        const geos::geom::Coordinate at = destinationPoint(kStart, 0.0, north);
        frame->position = PredictedPosition{1000, 0.0, at.x, at.y, kNaN, kNaN};
        CameraLaneLines group;
        for (int16_t offset : offsets) {
            group.push_back(line(offset));
        }
        transformer.transform(*frame, {group});
    }

    /// Where a line's first point lies from the frame's vehicle: metres and compass bearing.
    std::pair<double, double> firstPointFromVehicle(const BvLine& bv) const
    {
        const geos::geom::Coordinate vehicle(frame->position.longitude, frame->position.latitude);
        const geos::geom::Coordinate first(bv.points[0].longitude, bv.points[0].latitude);
        return {geodesicDistance(vehicle, first), initialBearingDeg(vehicle, first)};
    }

    const geos::geom::Coordinate kStart{10.0, 50.0};
    CameraLineTransformer transformer;
    CameraLineHistory& history = transformer.history();
    std::unique_ptr<LaneMatchFrame> frame = std::make_unique<LaneMatchFrame>();
};

TEST_F(CameraLineHistoryTest, AMissedLineFollowsTheVehicleUntilPassed)
{
    see(0.0, {1750, -1750});
    ASSERT_TRUE(history.update(*frame));
    ASSERT_EQ(2u, history.lines().size());

    // 1 m on, the right-hand line missed: the left one is the current one, the right one is
    // carried 1 m along and stays 1.75 m to the right of the vehicle.
    see(1.0, {1750});
    ASSERT_TRUE(history.update(*frame));
    ASSERT_EQ(2u, history.lines().size());
    const auto [distance, bearing] = firstPointFromVehicle(history.lines()[0]);
    EXPECT_NEAR(1.75, distance, 0.01);
    EXPECT_NEAR(90.0, bearing, 0.5);
    EXPECT_EQ(frame->lines[0].points[0].latitude, history.lines()[1].points[0].latitude);
    history.writeTo(*frame);
    EXPECT_EQ(2, frame->lineCount);
    EXPECT_NEAR(1.75, firstPointFromVehicle(frame->lines[0]).first, 0.01);

    // 2 m on, a third of the carried line lies behind the vehicle: it is dropped.
    see(3.0, {1750});
    ASSERT_TRUE(history.update(*frame));
    EXPECT_EQ(1u, history.lines().size());
}

TEST_F(CameraLineHistoryTest, SmallMovesAddUpBeforeTheLinesFollow)
{
    see(0.0, {-1750});
    history.update(*frame);
    const LonLat start = history.lines()[0].points[0];
    see(0.05, {});
    history.update(*frame);
    EXPECT_EQ(start.latitude, history.lines()[0].points[0].latitude);  // 5 cm: left where it was
    see(0.11, {});
    history.update(*frame);
    EXPECT_NEAR(0.11, geodesicDistance({start.longitude, start.latitude},
                                       {history.lines()[0].points[0].longitude, history.lines()[0].points[0].latitude}),
                0.001);
}

TEST_F(CameraLineHistoryTest, LinesNearACurrentOneGiveWay)
{
    struct Row {
        int16_t current;
        std::size_t lines;  ///< the earlier line at 0 kept, and the current one
    };
    for (const Row& row : {Row{1400, 1}, Row{1600, 2}, Row{-1400, 1}, Row{-3000, 2}}) {
        SCOPED_TRACE(row.current);
        CameraLineTransformer fresh;
        see(0.0, {0});
        fresh.history().update(*frame);
        see(0.0, {row.current});
        fresh.history().update(*frame);
        EXPECT_EQ(row.lines, fresh.history().lines().size());
    }
}

TEST_F(CameraLineHistoryTest, FramesWithoutAPositionAndTheLimitOf53)
{
    see(0.0, {0});
    frame->position.heading = kNaN;
    EXPECT_FALSE(history.update(*frame));
    EXPECT_TRUE(history.lines().empty());

    std::vector<int16_t> offsets;
    for (int i = 0; i < 53; ++i) {
        offsets.push_back(static_cast<int16_t>((i - 26) * 1000));
    }
    see(0.0, offsets);
    history.update(*frame);
    see(0.0, {32000});  // 6 m beyond the outermost: every earlier line stays
    history.update(*frame);
    ASSERT_EQ(53u, history.lines().size());
    // The oldest gave way: the earlier lines from -25 m on, then the current one.
    // (Points made on the sphere, distances measured on the ellipsoid: 0.3 % apart.)
    EXPECT_NEAR(25.0, firstPointFromVehicle(history.lines().front()).first, 0.15);
    EXPECT_NEAR(32.0, firstPointFromVehicle(history.lines().back()).first, 0.15);
    history.writeTo(*frame);
    EXPECT_EQ(53, frame->lineCount);
}
