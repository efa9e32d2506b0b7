// Hypotheses from anchored pairings of camera lines with map boundaries.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lanematching/core/possible_car_positions/BvMapMatchPCPC.h"
#include "roadfixture.h"

using namespace lmtest;
using core::matching::Assignment;
using core::matching::AssignedPair;
using core::matching::BvMapMatchParams;
using core::possible_car_positions::BvCrossings;
using core::possible_car_positions::BvMapMatchPCPC;

/// Records the pairings tried, in order.
class RecordingPcpc : public BvMapMatchPCPC {
public:
    using BvMapMatchPCPC::BvMapMatchPCPC;
    // The member is mutable because pairAnchor is const and still has to append to it.
    mutable std::vector<std::pair<int32_t, int32_t>> tried;

protected:
    // The pairing is recorded before the base class judges it, so rejected pairings appear in the
    // list too. The base result is passed on unchanged, which keeps the search itself as it is
    // without the recorder.
    bool pairAnchor(int32_t anchor, int32_t boundary, PossibleCarPosition& entry, int16_t index,
                    const core::ortho_intersection::OrthoLineWrapper& wrapper, const BvCrossings& camera,
                    const core::ortho_intersection::MapCrossings& map) const override
    {
        tried.emplace_back(anchor, boundary);
        return BvMapMatchPCPC::pairAnchor(anchor, boundary, entry, index, wrapper, camera, map);
    }
};

// Each test first fills road.details through map or lanesBetween and cameras, then calls
// calculate, which reads the same details and writes its hypotheses back into them. A test may
// refill the lists and calculate again.
class PcpTest : public ::testing::Test {
protected:
    /// Map entries (kind, offset) with their points on the road's ortho line; lanes get lane ids
    /// 1, 2, ... in order.
    void map(const std::vector<std::pair<int32_t, double>>& entries)
    {
        auto& list = road.details->mapCrossings;
        road.details->mapCount = static_cast<uint32_t>(entries.size());
        uint64_t laneId = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The slot is reset first because tests call map repeatedly on the same details;
            // otherwise a boundary could keep the lane info of a lane that stood there before.
            // There is no bounds check, so at most 64 entries fit.
            list[i] = MapIntersectionInfo();
            list[i].kind = entries[i].first;
            list[i].lateralOffset = entries[i].second;
            list[i].boundaryType = 1;
            const geos::geom::Coordinate point = road.pointAt(entries[i].second);
            list[i].longitude = point.x;
            list[i].latitude = point.y;
            if (entries[i].first == MapIntersectionInfo::kCentreLine) {
                list[i].laneInfo.laneId = ++laneId;
                list[i].laneInfo.laneType = 1;
            }
        }
    }

    /// Camera crossings at the offsets, in the order given.
    void cameras(const std::vector<double>& offsets, double quality = 0.0)
    {
        road.details->bvCount = static_cast<uint32_t>(offsets.size());
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            BvLineIntersection& c = road.details->bvCrossings[i];
            c = BvLineIntersection();
            c.lateralOffset = offsets[i];
            // Both offset fields have to agree, as the crossing stores the square separately and
            // nothing here derives it later.
            c.squaredOffset = offsets[i] * offsets[i];
            c.markingType = 1;
            c.quality = quality;
        }
    }

    /// Boundaries at the offsets with a lane entry between each two.
    void lanesBetween(const std::vector<double>& boundaries)
    {
        std::vector<std::pair<int32_t, double>> entries;
        // For n boundaries this gives 2n - 1 entries, with boundaries at the even indices and
        // lanes at the odd ones. Four boundaries give seven entries, boundaries being 0, 2, 4 and
        // 6.
        for (std::size_t i = 0; i < boundaries.size(); ++i) {
            entries.emplace_back(MapIntersectionInfo::kBoundary, boundaries[i]);
            if (i + 1 < boundaries.size()) {
                entries.emplace_back(MapIntersectionInfo::kCentreLine, (boundaries[i] + boundaries[i + 1]) / 2.0);
            }
        }
        map(entries);
    }

    void calculate(BvMapMatchPCPC& pcpc)
    {
        // The ortho line has to be in the details before the calculation, since calculate receives
        // nothing else that describes where the vehicle is.
        core::ortho_intersection::orthoLineForPosition(road.params, road.frame->position, road.details->orthoLine);
        pcpc.calculate(*road.details);
    }

    Road road;
};

TEST_F(PcpTest, AnchorsNearestFirstAgainstEveryBoundary)
{
    lanesBetween({-5.3, -1.75, 1.75, 5.25});
    cameras({-1.7, 1.8}, 0.9);
    RecordingPcpc pcpc(BvMapMatchParams(), 2);
    calculate(pcpc);
    // Each pair is a camera index and a map entry index. The camera line at -1.7 comes first
    // because 1.7 is less than 1.8, and only the even entry indices occur because lanes are not
    // tried as partners.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {0, 2}, {0, 4}, {0, 6},
                                                               {1, 0}, {1, 2}, {1, 4}, {1, 6}};
    EXPECT_EQ(expected, pcpc.tried);
    ASSERT_GT(road.details->pcpCount, 0u);
    // The first pairing: -1.7 on -5.3, 1.8 then on -1.75: the car in the leftmost lane.
    const PossibleCarPosition& first = road.details->pcps[0];
    EXPECT_EQ(0, first.index);
    EXPECT_TRUE(std::isfinite(first.score));
    const geos::geom::Coordinate point(first.longitude, first.latitude);
    // The geodesic distance has no sign, so it is taken from the longitudes: the vehicle heads
    // north, which makes a point to the west lie left, at a negative offset. With -1.7 on -5.3 the
    // car is at -3.6, and its second line falls at -1.8, 0.05 from the boundary at -1.75.
    EXPECT_NEAR(first.lateralPosition, std::fabs(geodesicDistance(road.vehicle, point)) *
                                           (first.longitude < road.vehicle.x ? -1.0 : 1.0), 0.05);
    EXPECT_EQ(1u, first.laneInfo.laneId);
}

TEST_F(PcpTest, RejectedLanes)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int32_t, double>> map;
        double camera;
        std::vector<uint64_t> lanes;
    };
    const int32_t b = MapIntersectionInfo::kBoundary;
    const int32_t l = MapIntersectionInfo::kCentreLine;
    // In the first row, 1.0 on -1.5 puts the car at -2.5, beside the first entry, while 1.0 on 1.5
    // puts it at 0.5 in lane 2. In the second, -1.0 gives -0.5 in lane 1 and 2.5, where lane 2 has
    // no boundary to its right. In the third, the positions are -0.1 and 1.1.
    const std::vector<Row> rows = {
        {"a position on the first entry", {{l, -3.0}, {b, -1.5}, {l, 0.0}, {b, 1.5}}, 1.0, {2}},
        {"no boundary on one side", {{b, -1.5}, {l, 0.0}, {b, 1.5}, {l, 3.0}}, -1.0, {1}},
        {"boundaries 1.2 m apart", {{b, -0.6}, {l, 0.0}, {b, 0.6}}, -0.5, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        map(row.map);
        cameras({row.camera});
        BvMapMatchPCPC pcpc(BvMapMatchParams(), 2);
        calculate(pcpc);
        std::vector<uint64_t> lanes;
        // The rows share one details object, so the empty third row also shows that calculate does
        // not keep the hypothesis left by the second.
        for (uint32_t i = 0; i < road.details->pcpCount; ++i) {
            lanes.push_back(road.details->pcps[i].laneInfo.laneId);
        }
        EXPECT_EQ(row.lanes, lanes);
    }
}

TEST_F(PcpTest, AtMost32Hypotheses)
{
    std::vector<double> boundaries;
    for (int i = 0; i < 12; ++i) {
        // Twelve boundaries from -19.25 to 19.25 enclose eleven lanes of 3.5 m. Each camera line
        // has one pairing that puts the car outside them, so three lines give 33 candidates, one
        // more than fits. The value -1.76 keeps the third line last in nearest-first order.
        boundaries.push_back(-19.25 + 3.5 * i);
    }
    lanesBetween(boundaries);
    cameras({-1.75, 1.75, -1.76});  // 11 accepted pairings each
    BvMapMatchPCPC pcpc(BvMapMatchParams(), 3);
    calculate(pcpc);
    EXPECT_EQ(32u, road.details->pcpCount);
    EXPECT_EQ(31, road.details->pcps[31].index);
}

TEST_F(PcpTest, UnsortedListsGiveNoHypothesis)
{
    lanesBetween({-5.25, -1.75, 1.75, 5.25});
    cameras({1.8, -1.7}, 0.9);  // not nearest first
    BvMapMatchPCPC pcpc(BvMapMatchParams(), 2);
    calculate(pcpc);
    EXPECT_EQ(0u, road.details->pcpCount);

    cameras({-1.7, 1.8}, 0.9);
    // The camera lines are back in order, so only the map list is wrong now: it starts with -1.75,
    // then the lane at -3.5, then -5.25.
    std::swap(road.details->mapCrossings[0], road.details->mapCrossings[2]);
    calculate(pcpc);
    EXPECT_EQ(0u, road.details->pcpCount);
}

TEST_F(PcpTest, CameraLineThroughTheCentreStillPlacesTheCar)
{
    lanesBetween({-5.25, -1.75, 1.75, 5.25});
    // At offset 0.0 the squared offset is 0.0 as well, so dividing by either would produce
    // infinity or NaN.
    cameras({0.0, 1.75}, 0.9);
    BvMapMatchPCPC pcpc(BvMapMatchParams(), 2);
    calculate(pcpc);
    ASSERT_GT(road.details->pcpCount, 0u);
    for (uint32_t i = 0; i < road.details->pcpCount; ++i) {
        EXPECT_TRUE(std::isfinite(road.details->pcps[i].lateralPosition));
        // Only NaN is excluded for the score, since an infinite score can still be ordered against
        // others and NaN cannot.
        EXPECT_FALSE(std::isnan(road.details->pcps[i].score));
    }
}

TEST(PcpScoreTest, ScoreModes)
{
    BvLineIntersection camera;
    camera.lateralOffset = -0.5;
    camera.squaredOffset = 0.25;
    const Assignment pairs{{0, AssignedPair{1.0, camera}}};
    // The second term is negative: 0.2 - 0.4412 is about -0.2412, so distance is about -0.00241.
    // Mode 1 then expects 0.02 - 0.01447 + 3.0, about 3.00553.
    const double distance = 0.01 * (0.25 / 1.25 + (1.0 - 1.6) / (0.36 + 1.0));
    struct Row {
        int32_t mode;
        double score;
    };
    for (const Row& row : {Row{1, 2.0 * 0.01 + 6.0 * distance + 3.0}, Row{2, 2.0 * 0.01}, Row{3, 0.0},
                           Row{0, std::numeric_limits<double>::max()}, Row{4, std::numeric_limits<double>::max()}}) {
        SCOPED_TRACE(row.mode);
        BvMapMatchParams params;
        params.positionCostMode = row.mode;
        const BvMapMatchPCPC pcpc(params, 2);
        // For modes 0 and 4 the tolerance has no effect: near the largest double only the
        // identical value is within 1e-12, and infinity would fail.
        EXPECT_NEAR(row.score, pcpc.scorePosition(1.5, 1.6, 3.0, pairs), 1e-12);
    }
}

TEST_F(PcpTest, AppendedHypothesesUpTo32)
{
    core::ortho_intersection::orthoLineForPosition(road.params, road.frame->position, road.details->orthoLine);
    const core::ortho_intersection::OrthoLineWrapper wrapper(road.details->orthoLine);
    LaneMatchDetails& details = *road.details;
    // Slot 0 starts with leftover values to separate what appendPosition writes from what it
    // leaves alone.
    details.pcps[0].score = 7.0;
    details.pcps[0].index = 5;  // left as it is
    core::dlm::LaneInfo lane;
    lane.laneId = 1001;
    lane.segmentId = 1000;
    ASSERT_TRUE(BvMapMatchPCPC::appendPosition(details.pcps, details.pcpCount, wrapper, 1.75, lane));
    EXPECT_EQ(1u, details.pcpCount);
    const PossibleCarPosition& first = details.pcps[0];
    EXPECT_EQ(5, first.index);
    EXPECT_EQ(0.0, first.score);
    EXPECT_EQ(1.75, first.lateralPosition);
    EXPECT_EQ(1001u, first.laneInfo.laneId);
    const geos::geom::Coordinate expected = wrapper.pointAtVehicle(1.75);
    EXPECT_EQ(expected.x, first.longitude);
    EXPECT_EQ(expected.y, first.latitude);
    EXPECT_NEAR(1.75, geodesicDistance(road.vehicle, {first.longitude, first.latitude}), 0.01);

    // The count before each append serves as the offset, so slot n holds n. ASSERT is needed here:
    // if an append were refused, the count would stand still and EXPECT would let the loop run
    // forever.
    while (details.pcpCount < 32) {
        ASSERT_TRUE(BvMapMatchPCPC::appendPosition(details.pcps, details.pcpCount, wrapper,
                                                   static_cast<double>(details.pcpCount), lane));
    }
    EXPECT_EQ(31.0, details.pcps[31].lateralPosition);
    EXPECT_FALSE(BvMapMatchPCPC::appendPosition(details.pcps, details.pcpCount, wrapper, -3.0, lane));
    EXPECT_EQ(32u, details.pcpCount);
    EXPECT_EQ(31.0, details.pcps[31].lateralPosition);
}
