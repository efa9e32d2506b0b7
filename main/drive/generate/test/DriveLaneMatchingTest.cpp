// The bundled drive's lanes and camera lines end to end through the application's chain: the
// map layers through the hybrid map's link filter, lane store and lane query into the engine's
// lane-matching records, the camera's lines through the hybrid map's lane-marking message, the
// SDK's camera message and the engine's camera processor, and HD lane matching over them at the
// true pose. The lane it reports is the truth's lane.
#include "drive/generate/RecordingGenerator.h"

#include "hybridmap/lanes/LinkPartIds.h"
#include "hybridmap/plugin/KIROQueries.h"
#include "hybridmap/engine/messages/LaneMarkingFill.h"
#include "hybridmap/LinkSide.h"
#include "lanematching/LaneDataProvider.h"
#include "lanematching/controller/LaneMatchingController.h"
#include "vpdrive/roadnetwork.h"
#include "zel/nav/sdk/positioning/frontend/SensorMessageConversion.h"
#include "zel/pos/vp/vpcameraproc.h"
#include "zel/pos/vp/vplmsegment.h"

#include "ara/log/capture.h"
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/lanemarkings/LaneMarkings.h"
#include "xog/services/lvm2/Lvm2.h"
#include "xog/services/lvm2/testing/Lvm2TestData.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace pos::drive {
namespace {

namespace tlv = xog::services::common::tlv;
namespace ldt = xog::services::lvm2::datatypes;
namespace lmdt = xog::services::lanemarkings::datatypes;
namespace lm = zel::nav::sdk::positioning::lanematching;
namespace sdk = zel::nav::sdk::positioning;
namespace mw = zel::nav::middleware::interface::types;

// Adjacent string literals are joined at compile time, so POS_DRIVE_DATA_DIR has to expand to a
// string literal.
constexpr const char* kBundledDrive = POS_DRIVE_DATA_DIR "/drive.rec";
// Keep this a multiple of 100: the truth states and the camera frames both come every 100 ms, and
// cameraAt matches a frame by its exact time.
constexpr std::uint32_t kCycleMs = 1000;

// Takes the first matching record in file order and the first element of its payload. For the lane
// layer this matters: the one at wrongLaneLayerAtMs (40000 ms) does not decode, while the first
// one does. An empty payload vector makes at(0) throw.
template <typename S>
S firstOf(const std::vector<DriveRecord>& records, RecordService service, std::uint16_t field)
{
    for (const DriveRecord& r : records) {
        if (r.service == service && r.field == field) {
            return tlv::decodeVector<S>(r.payload).at(0);
        }
    }
    // Throwing ends SetUp with a failure, so the test body does not run on a default layer.
    throw std::runtime_error("no such record");
}

class DriveLaneMatching : public testing::Test {
protected:
    void SetUp() override
    {
        records = readRecording(readFileBytes(kBundledDrive));
        auto links = firstOf<ldt::DT_linkLayerShortRange_struct>(records, RecordService::Lvm2,
                                                                  xog::services::lvm2::Lvm2::linkLayerShortRange::Notify::kIndex);
        auto lanes = firstOf<ldt::DT_laneLayer_struct>(records, RecordService::Lvm2,
                                                       xog::services::lvm2::Lvm2::laneLayer::Notify::kIndex);
        // The links go in before the lanes, because the lane store looks up the link that each
        // lane group names.
        side.filter.storeLinks(links);
        side.laneLayerStore.addLaneLayer(lanes);
        // Copied into the fixture, since the decoded layer is local to SetUp and pool() still
        // needs the base to form its link part ids.
        base = links.layerInfo->referenceBaseList->arrayMember->at(0);
    }

    /// The lane-matching records of the route's links, as PL builds them from the lane query.
    std::vector<LMSegment> pool()
    {
        hybridmap::KIROLaneQuery query(&side.lifetime);
        std::vector<LMSegment> segments;
        // One set of keys serves the whole route, so links that share a node are built against the
        // same keys.
        VPLMNodeKeys keys;
        // The route in driving order.
        for (const int link : {1, 2, 3, 5, 9}) {
            const vpdrive::RoadLink& road = vpdrive::RoadNetwork::link(link);
            const VPLinkEnds ends{vpdrive::RoadNetwork::nodeId(road.startNode), vpdrive::RoadNetwork::nodeId(road.endNode)};
            for (const auto& info :
                 query.getLaneInfos(hybridmap::makeLinkPart(base, true, static_cast<std::uint16_t>(link)), nullptr)) {
                LMSegment record;
                vpLMSegFromLaneInfo(*info, ends, keys, record);
                record.tileId = 48;
                record.simpleRoadFeatureId = static_cast<std::uint16_t>(link);
                // The route takes each of its links along the digitisation, link 9 included, so
                // one direction fits them all.
                record.startToEnd = 1;
                record.passableNode1 = 1;
                record.passableNode2 = 1;
                segments.push_back(std::move(record));
            }
        }
        return segments;
    }

    /// The camera frame of the recording at `t`, as the application hands it to lane matching.
    void cameraAt(std::uint32_t t)
    {
        // Without a frame at exactly `t` nothing is processed and the camera data stays as it was.
        for (const DriveRecord& r : records) {
            if (r.service != RecordService::LaneMarkings || r.timeOffsetMs != t) {
                continue;
            }
            const auto lines = tlv::decodeVector<lmdt::DT_lines_struct>(r.payload);
            sdk::OpticalLaneMarkingDataArr message;
            for (const lmdt::DT_lines_struct& line : lines) {
                sdk::OpticalLaneMarkingData one;
                hybridmap::lanemessage::fillLaneMarking(one, line);
                // Drive time, the same clock as the candidate's and the enhanced position's time
                // stamps.
                one.m_SensorCommonData.Timestamp = t;
                one.m_SensorCommonData.ReceptionTimeStamp = t;
                one.m_SensorCommonData.DataUpdated = true;
                message.push_back(one);
            }
            camera.processMessage(sdk::buildCameraMessage(message));
        }
    }

    std::vector<DriveRecord> records;
    hybridmap::LinkSide side{1024};
    ldt::DT_referenceBase_struct base;
    CameraSensorProcessor camera;
};

TEST_F(DriveLaneMatching, ReportsTheTruthsLaneAtTheTruePose)
{
    ara::log::testing::CaptureSink quiet(ara::log::LogLevel::kFatal);
    lm::LaneDataProvider provider;
    lm::LaneMatchingController controller(&provider);
    const std::vector<LMSegment> segments = pool();
    ASSERT_FALSE(segments.empty());
    (void)controller.transformSegmentsToLMStructure(segments, 1, 0);
    // Segments from the lane query can still yield no lane-matching structure, which would leave
    // the loop below nothing to match against.
    ASSERT_FALSE(controller.getSegments().empty());

    std::size_t cycles = 0;
    std::size_t agreed = 0;
    std::ostringstream log;
    for (const TruthState& s : truthStates()) {
        // Whole seconds from 3000 to 170000 ms give 168 states, from which those at a standstill
        // or with a negative speed are dropped.
        if (s.timeMs < 3000 || s.timeMs % kCycleMs != 0 || s.speed <= 0) {
            continue;
        }
        cameraAt(s.timeMs);
        (void)controller.setCameraLaneData(camera.cameraData, s.timeMs);
        // Cleared each cycle so that the next one starts from its own frame alone.
        camera.clearCameraData();
        sdk::PositionCandidate c;
        c.onRoad = 1;
        c.positionValid = 1;
        c.position = mw::GeoPosition(s.latitude, s.longitude);
        // Thousandths of a degree here, so 90 degrees becomes 90000, whereas drHeading below takes
        // 90000000 for the same heading.
        c.heading = zel::common::units::Angle(static_cast<std::int32_t>(s.headingDeg * 1000));
        // Scaled by 100 and cut towards zero: 13.899 becomes 1389.
        c.speed = zel::common::units::Speed(static_cast<std::int32_t>(s.speed * 100));
        c.timeStamp = s.timeMs;
        lm::EnhancedPosition e;
        e.timeStamp = s.timeMs;
        // Both positions are the true one and both are marked valid, even during the recording's
        // GNSS outage, so the result depends on lanes and camera and not on the fixes.
        e.drPosition = c.position;
        e.gnssPosition = c.position;
        e.drPositionValid = 1;
        e.gnssPositionValid = 1;
        e.drHeading = zel::common::units::Angle(static_cast<std::int32_t>(s.headingDeg * 1e6));  // micro-degrees
        e.gnssHeading = e.drHeading;
        e.drSpeed = c.speed;
        e.gnssSpeed = c.speed;
        (void)controller.runLaneMatching({c}, &e, 0);
        const CandidateLaneData& lane = controller.getLaneResult();
        ++cycles;
        // A cycle without a valid lane counts as a disagreement.
        const bool same = lane.laneDataValid != 0 && lane.LaneIndex == s.lane;
        agreed += same ? 1 : 0;
        log << s.timeMs << " link " << s.link << " truth " << s.lane << " state "
            << controller.getLaneMatchResult().state << " valid " << int(lane.laneDataValid) << " lane "
            << int(lane.LaneIndex) << " of " << int(lane.NumberOfLanes) << " camera lines "
            << controller.getLaneMatchDetails().bvCount << '\n';
    }
    // Without this the ratio below would pass on zero cycles, as 0 >= 0.
    EXPECT_GT(cycles, 50u);
    // At least 95 percent in whole numbers: 140 cycles need 133 agreeing ones, since 13300 >=
    // 13300. The log of all cycles is printed only on failure.
    EXPECT_GE(agreed * 100, cycles * 95) << log.str();
}

}  // namespace
}  // namespace pos::drive
