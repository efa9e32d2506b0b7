// The calculation step's status from the spread of the camera crossings and the map crossings.
#include <gtest/gtest.h>

#include "lanematching/core/central/CoreFunction.h"
#include "roadfixture.h"

using namespace lmtest;
using core::central::CoreFunction;

TEST(CoreFunctionTest, StatusFromTheCrossings)
{
    struct Row {
        const char* name;
        bool map;
        std::vector<double> camera;
        int32_t status;
    };
    const std::vector<Row> rows = {
        {"no map crossing", false, {-1.7, 1.8}, LaneMatchDetails::kNoMapCrossing},
        {"no map crossing, no camera", false, {}, LaneMatchDetails::kNoMapCrossing},
        {"one camera crossing", true, {-1.7}, LaneMatchDetails::kCameraLinesNotUsable},
        {"crossings 0.9 m apart", true, {-0.4, 0.5}, LaneMatchDetails::kCameraLinesNotUsable},
        {"crossings 1.1 m apart", true, {-0.6, 0.5}, LaneMatchDetails::kCameraLinesUsable},
        {"a spread pair after a close one", true, {0.1, -0.1, 1.2}, LaneMatchDetails::kCameraLinesUsable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Road road;
        if (row.map) {
            road.addRoad(road.addSegment(100), {-5.25, -1.75, 1.75, 5.25});
        }
        for (double s : row.camera) {
            road.addCameraLine(s);
        }
        road.frame->result.state = FAILED_NO_MAP;
        CoreFunction core(road.params, road.provider);
        const LaneMatchDetails details = core.calculate(*road.frame);
        EXPECT_EQ(row.status, details.status);
        EXPECT_EQ(row.camera.size(), details.bvCount);
        EXPECT_EQ(row.map ? 7u : 0u, details.mapCount);
        EXPECT_EQ(FAILED_NO_MAP, details.result.state);
        EXPECT_DOUBLE_EQ(road.frame->position.latitude, details.position.latitude);
        EXPECT_DOUBLE_EQ(30.0, details.orthoLine.length);
    }
}
