// Camera lines sampled into BvLines, their codes, and the move into map coordinates.
#include <cmath>
#include <memory>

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
