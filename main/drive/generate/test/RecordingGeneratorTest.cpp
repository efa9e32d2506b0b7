#include "drive/generate/RecordingGenerator.h"

#include "drive/common/Earth.h"
#include "drive/generate/DriveLanes.h"

#include "vpdrive/drivegenerator.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"
#include "xog/services/diagnosticdatadistribution/datatypes/MethodWire.h"
#include "xog/services/gnss/datatypes/GnssDecoders.h"
#include "xog/services/lanemarkings/datatypes/DT_lines_struct.h"
#include "xog/services/lanemarkings/LaneMarkings.h"
#include "xog/services/lvm2/datatypes/LayerElements.h"
#include "xog/services/odometry/datatypes/DT_velocities_struct.h"
#include "xog/services/visualodometry/VisualOdometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace pos::drive {
namespace {

namespace tlv = xog::services::common::tlv;
namespace ldt = xog::services::lvm2::datatypes;
namespace odt = xog::services::odometry::datatypes;
namespace lmdt = xog::services::lanemarkings::datatypes;
namespace vodt = xog::services::visualodometry::datatypes;

constexpr const char* kBundled = POS_DRIVE_DATA_DIR "/drive.rec";
constexpr std::uint16_t kPositions = 1;
constexpr std::uint16_t kLaneLayer = 3;
constexpr std::uint16_t kLinkLayer = 5;

class BundledDrive : public testing::Test {
protected:
    // The bundled file itself; the first test shows that it is what the generator makes.
    static void SetUpTestSuite() { records = new std::vector<DriveRecord>(readRecording(readFileBytes(kBundled))); }
    static void TearDownTestSuite() { delete records; }

    static std::vector<const DriveRecord*> of(RecordService service, std::uint16_t field)
    {
        std::vector<const DriveRecord*> found;
        for (const DriveRecord& r : *records) {
            if (r.service == service && r.field == field) {
                found.push_back(&r);
            }
        }
        return found;
    }

    static std::vector<DriveRecord>* records;
};

std::vector<DriveRecord>* BundledDrive::records = nullptr;

TEST_F(BundledDrive, RegeneratesTheBundledRecordingByteForByte)
{
    const auto bytes = writeRecording(generateRecording());
    EXPECT_EQ(bytes, readFileBytes(kBundled)) << "run: pos-drive generate";
    EXPECT_LE(bytes.size(), 3u * 1024 * 1024);
    EXPECT_EQ(records->back().timeOffsetMs, DrivePlan().durationMs);
}

TEST_F(BundledDrive, CarriesEveryFieldAtItsRate)
{
    std::map<std::pair<RecordService, std::uint16_t>, std::size_t> counts;
    for (const DriveRecord& r : *records) {
        ++counts[{r.service, r.field}];
    }
    const std::size_t seconds = DrivePlan().durationMs / 1000;
    EXPECT_EQ((counts[{RecordService::Gnss, kPositions}]), seconds * 10 + 1);
    EXPECT_EQ((counts[{RecordService::Gnss, 0}]), seconds + 1);
    EXPECT_EQ((counts[{RecordService::Gnss, 2}]), seconds + 1);
    for (const std::uint16_t field : {1, 2, 3, 5}) {
        EXPECT_EQ((counts[{RecordService::Odometry, field}]), seconds * 50 + 1) << field;
    }
    EXPECT_EQ((counts[{RecordService::Lvm2, kLinkLayer}]), seconds / 20 + 1);
    EXPECT_EQ((counts[{RecordService::Lvm2, kLaneLayer}]), seconds / 20 + 1);
    EXPECT_EQ((counts[{RecordService::LaneMarkings, lmdt::kLinesEventIndex}]), seconds * 10 + 1);
    EXPECT_EQ((counts[{RecordService::VisualOdometry, vodt::kVisualPositionsEventIndex}]), seconds * 10 + 1);
    EXPECT_EQ((counts[{RecordService::DiagnosticDataDistribution, 0}]), 1u);
    EXPECT_EQ((counts[{RecordService::DiagnosticDataDistribution, 2}]), 2u);
}

TEST_F(BundledDrive, PayloadsDecodeButTheTwoMalformedOnes)
{
    std::size_t malformed = 0;
    for (const DriveRecord* r : of(RecordService::Gnss, kPositions)) {
        if (r->timeOffsetMs == DrivePlan().truncatedGnssAtMs) {
            ++malformed;
            EXPECT_ANY_THROW(xog::services::gnss::datatypes::decodePositions(r->payload.data(), r->payload.size()));
        } else {
            EXPECT_EQ(xog::services::gnss::datatypes::decodePositions(r->payload.data(), r->payload.size()).size(),
                      1u);
        }
    }
    for (const DriveRecord* r : of(RecordService::Lvm2, kLaneLayer)) {
        if (r->timeOffsetMs == DrivePlan().wrongLaneLayerAtMs) {
            ++malformed;
            EXPECT_ANY_THROW(tlv::decodeVector<ldt::DT_laneLayer_struct>(r->payload));
        } else {
            EXPECT_EQ(tlv::decodeVector<ldt::DT_laneLayer_struct>(r->payload).size(), 1u);
        }
    }
    EXPECT_EQ(malformed, 2u);
    for (const DriveRecord& r : *records) {
        EXPECT_EQ(r.status, 0u);
    }

    const auto links = tlv::decodeVector<ldt::DT_linkLayerShortRange_struct>(of(RecordService::Lvm2, kLinkLayer)[0]->payload);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_GE(links[0].linkLayerShortRange->size(), 5u);

    const auto replies = of(RecordService::DiagnosticDataDistribution, 2);
    EXPECT_EQ(xog::services::diagnosticdatadistribution::datatypes::decodeDiagnosticDataReply(
                  replies[0]->payload.data(), replies[0]->payload.size())
                  .rawData.size(),
              8u);
}

// The map matching follows a link to its successors through the links each end names: links whose
// shapes meet name each other at those ends, and every link named is in the layer and meets there.
TEST_F(BundledDrive, LinksNameTheLinksTheyMeetAtTheirEnds)
{
    const auto layers = tlv::decodeVector<ldt::DT_linkLayerShortRange_struct>(of(RecordService::Lvm2, kLinkLayer)[0]->payload);
    ASSERT_EQ(layers.size(), 1u);
    using Point = std::pair<std::int32_t, std::int32_t>;
    struct Ends {
        Point start;
        Point end;
        std::set<std::pair<std::uint64_t, bool>> atStart;  // number, true when it starts there
        std::set<std::pair<std::uint64_t, bool>> atEnd;
    };
    const auto named = [](const auto& list) {
        std::set<std::pair<std::uint64_t, bool>> references;
        for (const ldt::DT_featureReference_struct& r : *list->arrayMember) {
            references.emplace(*r.featureNumber, *r.direction);
        }
        return references;
    };
    std::map<std::uint64_t, Ends> links;
    for (const ldt::DT_link_struct& l : *layers[0].linkLayerShortRange) {
        const auto& shape = *l.shapePoints->arrayMember;
        ASSERT_GE(shape.size(), 2u);
        links[*l.linkId->featureNumber] = {{*shape.front().longitude, *shape.front().latitude},
                                          {*shape.back().longitude, *shape.back().latitude},
                                          named(l.startNodeLinks),
                                          named(l.endNodeLinks)};
    }
    std::size_t joined = 0;
    for (const auto& [number, link] : links) {
        for (const bool atStart : {true, false}) {
            const Point node = atStart ? link.start : link.end;
            std::set<std::pair<std::uint64_t, bool>> meeting;
            for (const auto& [other, ends] : links) {
                if (other != number && (ends.start == node || ends.end == node)) {
                    meeting.emplace(other, ends.start == node);
                }
            }
            EXPECT_EQ(atStart ? link.atStart : link.atEnd, meeting) << number << (atStart ? " start" : " end");
            joined += meeting.size();
        }
    }
    EXPECT_GE(joined, links.size());  // the route's junctions join
}

TEST_F(BundledDrive, HasTheStopTheReversingAndTheOutage)
{
    const DrivePlan plan;
    std::uint32_t stoppedMs = 0;
    std::uint32_t longestStopMs = 0;
    bool reversed = false;
    for (const DriveRecord* r : of(RecordService::Odometry, odt::kVelocitiesEventIndex)) {
        const float v = *tlv::decodeVector<odt::DT_velocities_struct>(r->payload).at(0).velocity;
        stoppedMs = v == 0.0f && r->timeOffsetMs > 0 ? stoppedMs + 20 : 0;
        longestStopMs = std::max(longestStopMs, stoppedMs);
        reversed = reversed || v < 0.0f;
    }
    EXPECT_GE(longestStopMs, plan.stopDurationMs - 20);
    EXPECT_TRUE(reversed);

    std::uint32_t withoutFix = 0;
    for (const DriveRecord* r : of(RecordService::Gnss, kPositions)) {
        if (r->timeOffsetMs == plan.truncatedGnssAtMs) {
            continue;
        }
        const auto p = xog::services::gnss::datatypes::decodePositions(r->payload.data(), r->payload.size()).at(0);
        EXPECT_EQ(p.positionType, xog::services::gnss::datatypes::PositionType::GnssDr);  // taken by default
        const bool fix = *p.latitudeValueType == xog::services::gnss::datatypes::ValueType::PhysicalValue;
        EXPECT_EQ(fix, r->timeOffsetMs < plan.outageStartMs || r->timeOffsetMs >= plan.outageEndMs)
            << r->timeOffsetMs;
        withoutFix += fix ? 0 : 1;
    }
    EXPECT_EQ(withoutFix, (plan.outageEndMs - plan.outageStartMs) / 100);
}

// The pose graph takes a GNSS speed that repeats a non-zero value more than five times in a row
// for a frozen receiver and drops those positions.
TEST_F(BundledDrive, GnssSpeedIsNeverFrozenWhileMoving)
{
    float last = 0.0f;
    int repeats = 0;
    int longest = 0;
    for (const DriveRecord* r : of(RecordService::Gnss, kPositions)) {
        if (r->timeOffsetMs == DrivePlan().truncatedGnssAtMs) {
            continue;
        }
        const float speed =
            *xog::services::gnss::datatypes::decodePositions(r->payload.data(), r->payload.size()).at(0).speed2D;
        repeats = speed != 0.0f && speed == last ? repeats + 1 : 0;
        longest = std::max(longest, repeats);
        last = speed;
    }
    EXPECT_LE(longest, 2);
}

// The truth is the vehicle's reference point, where the application puts its positions; the fixes
// are the antenna's, ahead of it along the nose by the lever of the drive's antenna offset (the x
// offset and the axle distance), which the application takes off again. Over the fixes of the
// forward drive the receiver's noise averages out to a few centimetres.
TEST_F(BundledDrive, FixesAreTheAntennasAheadOfTheTruthByTheLeverOfTheAntennaOffset)
{
    const auto replies = of(RecordService::DiagnosticDataDistribution, 2);
    ASSERT_FALSE(replies.empty());
    const auto raw = xog::services::diagnosticdatadistribution::datatypes::decodeDiagnosticDataReply(
                         replies[0]->payload.data(), replies[0]->payload.size())
                         .rawData;
    const diagDataDistClient::AntennaOffset offset = diagDataDistClient::decodeAntennaOffset(raw);
    EXPECT_EQ(offset.y, 0.0) << "the antenna on the centre line";
    const double lever = offset.x + offset.axleDistance;
    ASSERT_GT(lever, 0.5);

    const std::vector<TruthState> truth = truthStates();
    double along = 0;
    double across = 0;
    std::size_t fixes = 0;
    for (const DriveRecord* r : of(RecordService::Gnss, kPositions)) {
        const auto state = truthAt(truth, r->timeOffsetMs);
        if (r->timeOffsetMs == DrivePlan().truncatedGnssAtMs || !state || state->speed < 1.0) {
            continue;
        }
        const auto p = xog::services::gnss::datatypes::decodePositions(r->payload.data(), r->payload.size()).at(0);
        if (*p.latitudeValueType != xog::services::gnss::datatypes::ValueType::PhysicalValue) {
            continue;
        }
        const double north = (*p.latitude - state->latitude) * kMetresPerDegree;
        const double east = (*p.longitude - state->longitude) * kMetresPerDegree * std::cos(state->latitude * kPi / 180);
        const double heading = state->headingDeg * kPi / 180;
        along += north * std::cos(heading) + east * std::sin(heading);
        across += east * std::cos(heading) - north * std::sin(heading);
        ++fixes;
    }
    ASSERT_GT(fixes, 1000u);
    EXPECT_NEAR(along / static_cast<double>(fixes), lever, 0.15);
    EXPECT_NEAR(across / static_cast<double>(fixes), 0.0, 0.15);
}

TEST(BundledTruth, IsWhatTheGeneratorMakesEveryHundredMillisecondsAlongTheRoute)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(truthPathOf(kBundled));
    const std::vector<TruthState> bundled = readTruth(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(writeTruth(bundled), writeTruth(truthStates())) << "run: pos-drive generate";
    ASSERT_EQ(bundled.size(), DrivePlan().durationMs / kTruthPeriodMs + 1);
    // The route 1, 2, 3 eastwards along the digitisation, 5 north, 9 (digitised westwards) westwards.
    std::vector<std::pair<int, int>> legs;
    for (std::size_t i = 0; i < bundled.size(); ++i) {
        EXPECT_EQ(bundled[i].timeMs, i * kTruthPeriodMs);
        if (legs.empty() || legs.back().first != bundled[i].link) {
            legs.emplace_back(bundled[i].link, bundled[i].direction);
        }
    }
    EXPECT_EQ(legs, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {5, 1}, {9, 1}}));
    // The truth is where the GNSS input was made from: every fix within 8 sigma of it.
    for (const DriveRecord& r : readRecording(readFileBytes(kBundled))) {
        if (r.service != RecordService::Gnss || r.field != kPositions || r.timeOffsetMs == DrivePlan().truncatedGnssAtMs) {
            continue;
        }
        const auto p = xog::services::gnss::datatypes::decodePositions(r.payload.data(), r.payload.size()).at(0);
        const auto truth = truthAt(bundled, r.timeOffsetMs);
        ASSERT_TRUE(truth);
        if (*p.latitudeValueType == xog::services::gnss::datatypes::ValueType::PhysicalValue) {
            EXPECT_LT(distanceMetres(truth->latitude, truth->longitude, *p.latitude, *p.longitude), 12.0)
                << r.timeOffsetMs;
        }
    }
}

// The camera's lines, one element per slot of its frame: the left and right lines of the lane and
// the next ones, a slot without a line (id 255) where one is out of view or now and then missing.
// On link 1 the vehicle keeps to the right-hand lane, whose left line (a divider) lies half a
// lane to its left.
TEST_F(BundledDrive, CarriesTheCamerasLaneLinesOfTheTruePose)
{
    const std::vector<TruthState> truth = truthStates();
    std::size_t lines = 0;
    std::size_t frames = 0;
    std::size_t dividerFirstOnLink1 = 0;
    std::size_t onLink1 = 0;
    for (const DriveRecord* r : of(RecordService::LaneMarkings, lmdt::kLinesEventIndex)) {
        const auto frame = tlv::decodeVector<lmdt::DT_lines_struct>(r->payload);
        ASSERT_GE(frame.size(), 1u) << r->timeOffsetMs;
        ASSERT_LE(frame.size(), 4u) << r->timeOffsetMs;
        ++frames;
        for (std::size_t slot = 0; slot < frame.size(); ++slot) {
            const lmdt::DT_lines_struct& l = frame[slot];
            if (*l.value9 == 255u) {
                EXPECT_FALSE(l.value1) << r->timeOffsetMs;
                continue;
            }
            ++lines;
            EXPECT_EQ(*l.value9, slot + 1);
            EXPECT_EQ(static_cast<std::uint32_t>(*l.value1Qualifier), 4u);
            EXPECT_EQ(static_cast<std::uint32_t>(*l.value5Qualifier), 4u);
            // Left lines in the even slots (a line right under the camera may read a little off).
            EXPECT_GT(slot % 2 == 0 ? *l.value1 : -*l.value1, -0.3f) << r->timeOffsetMs;
        }
        const auto state = truthAt(truth, r->timeOffsetMs);
        ASSERT_TRUE(state);
        if (state->link == 1 && *frame[0].value9 == 1) {
            ++onLink1;
            dividerFirstOnLink1 += std::fabs(*frame[0].value1 - kLaneWidthMetres / 2) < 0.3 &&
                                           static_cast<std::uint32_t>(*frame[0].category3) ==
                                               cameraLineClass(LaneLineKind::Divider)
                                       ? 1
                                       : 0;
        }
    }
    EXPECT_GT(onLink1, 100u);
    EXPECT_EQ(dividerFirstOnLink1, onLink1);
    EXPECT_LT(lines, frames * 4);  // out of view or missing
    EXPECT_GT(lines, frames * 3);
}

TEST_F(BundledDrive, CarriesVisualPositionsNearTheTruth)
{
    const std::vector<TruthState> truth = truthStates();
    for (const DriveRecord* r : of(RecordService::VisualOdometry, vodt::kVisualPositionsEventIndex)) {
        const auto v = tlv::decodeVector<vodt::DT_visualPositions_struct>(r->payload).at(0);
        const auto state = truthAt(truth, r->timeOffsetMs);
        ASSERT_TRUE(state);
        EXPECT_LT(distanceMetres(state->latitude, state->longitude, *v.latitude, *v.longitude), 2.5) << r->timeOffsetMs;
        EXPECT_FALSE(v.timestamp);  // the application stamps it on arrival
    }
}

// The truth's lane is the lane that lane matching reports: counted from 0 at the right-hand edge
// of the vehicle's direction. The drive keeps to lane 0 and changes into lane 1 once, on link 2.
TEST(BundledTruth, ChangesLaneOnceOnLinkTwo)
{
    std::vector<std::pair<int, int>> lanes;  // lane, link where it starts
    for (const TruthState& s : truthStates()) {
        if (lanes.empty() || lanes.back().first != s.lane) {
            lanes.emplace_back(s.lane, s.link);
        }
    }
    EXPECT_EQ(lanes, (std::vector<std::pair<int, int>>{{0, 1}, {1, kLaneChangeLink}}));
}

TEST(LayerUnits, RoundTripTheNetworksCoordinates)
{
    EXPECT_EQ(toLayerUnits(90.0), 1 << 30);
    EXPECT_NEAR(fromLayerUnits(toLayerUnits(48.00123)), 48.00123, 1e-7);
    EXPECT_NEAR(fromLayerUnits(toLayerUnits(-11.5)), -11.5, 1e-7);
}

}  // namespace
}  // namespace pos::drive
