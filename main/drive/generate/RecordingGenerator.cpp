#include "drive/generate/RecordingGenerator.h"

#include "drive/common/Earth.h"
#include "drive/generate/DriveLanes.h"

#include "vpdrive/drivegenerator.h"
#include "vpdrive/roadnetwork.h"

#include "xog/services/diagnosticdatadistribution/DiagnosticDataDistribution.h"
#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"
#include "xog/services/diagnosticdatadistribution/datatypes/MethodWire.h"
#include "xog/services/gnss/proxy/GNSS.h"
#include "xog/services/lanemarkings/LaneMarkings.h"
#include "xog/services/lvm2/Lvm2.h"
#include "xog/services/lvm2/builders/LayerBuilders.h"
#include "xog/services/odometry/Odometry.h"
#include "xog/services/visualodometry/VisualOdometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <utility>

namespace pos::drive {

namespace {

namespace gnss = xog::services::gnss;
namespace gdt = xog::services::gnss::datatypes;
namespace odt = xog::services::odometry::datatypes;
namespace ldt = xog::services::lvm2::datatypes;
namespace lmdt = xog::services::lanemarkings::datatypes;
namespace vodt = xog::services::visualodometry::datatypes;
namespace build = xog::services::lvm2::builders;
namespace tlv = xog::services::common::tlv;
using Bytes = std::vector<std::uint8_t>;
using xog::services::diagnosticdatadistribution::DiagnosticDataDistribution;
using xog::services::lvm2::Lvm2;
using xog::services::odometry::Odometry;

constexpr std::uint32_t kStepMs = 20;           // odometry
constexpr std::uint32_t kGnssPeriodMs = 100;    // GNSS positions
constexpr std::uint32_t kSlowPeriodMs = 1000;   // GNSS quality and satellites
constexpr std::uint32_t kMapPeriodMs = 20000;    // map layers
constexpr std::uint32_t kAdaptationAtMs = 500;  // the two adaptation records
constexpr std::uint32_t kCameraPeriodMs = 100;  // lane-marking lines and visual positions
constexpr std::uint32_t kDriveStartMs = 10000;  // engine time of the drive's first step
constexpr double kGnssSigma = 1.5;              // m per axis
constexpr double kGnssSpeedSigma = 0.05;        // m/s; a receiver's speed is never exactly constant
constexpr std::uint8_t kWrongWireType = 6;
constexpr double kLineSigma = 0.05;      // m, lateral offset of a camera line
constexpr double kLineMissingDraw = 1.75;  // a line is missing when its draw exceeds this (1 in 25)
constexpr float kLineQuality = 0.9f;
constexpr std::uint32_t kPhysicalValue = 4;  // the qualifier (value type) of a measured value
constexpr std::uint32_t kWhiteLine = 1;
constexpr std::uint32_t kNoLine = 255;  // the line id of a slot without a line
constexpr double kVisualSigma = 0.3;         // m per axis
constexpr double kVisualHeadingSigma = 0.3;  // degrees
constexpr int kAlongDigitisation = 1;   // truth direction: from the link's start to its end
constexpr int kAgainstDigitisation = 2;

// The adaptation records the vehicle answers: antenna offset (1500) and fusion configuration (1501).
// The antenna sits on the vehicle's centre line, 2 m up and 0.1 m ahead of the axle, which lies 1 m
// ahead of the reference point that the truth holds.
const Bytes kAntennaOffset{0x00, 0x64, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x0A};
const Bytes kZavConfiguration{0x00, 0x00, 0x32, 0x4E, 0x20, 0x01, 0x01, 0x90, 0x00, 0x01,
                              0x00, 0x00, 0x01, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x01};

vpdrive::DriveConfig configOf(const DrivePlan& plan)
{
    vpdrive::DriveConfig config;
    config.seed = 47;
    config.startTimeMs = kDriveStartMs;
    config.durationMs = plan.durationMs;
    config.stepMs = kStepMs;
    config.gnssPeriodMs = kSlowPeriodMs;
    config.outageStartMs = plan.outageStartMs;
    config.outageEndMs = plan.outageEndMs;
    config.stopDurationMs = plan.stopDurationMs;
    config.reverseDurationMs = plan.reverseDurationMs;
    return config;
}

// Portable noise: the same draws with every standard library (a sum of uniforms, about N(0, 1)).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : m_Engine(seed) {}
    double next()
    {
        double sum = 0;
        for (int i = 0; i < 12; ++i) {
            sum += static_cast<double>(m_Engine()) / 4294967296.0;
        }
        return sum - 6.0;
    }

private:
    std::mt19937 m_Engine;
};

template <typename S>
DriveRecord record(std::uint32_t t, RecordService service, std::uint16_t field, const S& element)
{
    return {t, service, field, 0, tlv::encodeVector(std::vector<S>{element})};
}

template <typename T, typename V>
void set(T& member, V value)
{
    member.emplace();
    *member = static_cast<typename std::decay_t<decltype(*member)>>(value);
}

/// How far ahead of the reference point, along the vehicle's nose, the receiver's antenna sits: the
/// lever that the application takes off its fixes again.
double antennaLever()
{
    const diagDataDistClient::AntennaOffset offset = diagDataDistClient::decodeAntennaOffset(kAntennaOffset);
    return offset.x + offset.axleDistance;
}

/// A fix of the antenna, with the receiver's noise.
DriveRecord gnssPositions(std::uint32_t t, std::uint32_t counter, const vpdrive::DriveTruth& truth, Noise& noise)
{
    const double lat = truth.lat * 1e-5;
    const double lon = truth.lon * 1e-5;
    const double heading = truth.heading / 1000.0;
    const double lever = antennaLever();
    const double north = kGnssSigma * noise.next() + lever * std::cos(heading * kPi / 180.0);
    const double east = kGnssSigma * noise.next() + lever * std::sin(heading * kPi / 180.0);
    const auto valueType = truth.gnssFix ? gdt::ValueType::PhysicalValue : gdt::ValueType::Error;
    // At a standstill the receiver reports 0; moving, its speed scatters a little.
    const double speed = truth.speed == 0.0 ? 0.0 : std::fabs(std::fabs(truth.speed) + kGnssSpeedSigma * noise.next());
    gdt::DT_positions_struct p;
    set(p.positionType, gdt::PositionType::GnssDr);  // the record the application takes by default
    set(p.messageCounter, counter);
    set(p.latitude, lat + north / kMetresPerDegree);
    set(p.latitudeValueType, valueType);
    set(p.longitude, lon + east / (kMetresPerDegree * std::cos(lat * kPi / 180.0)));
    set(p.longitudeValueType, valueType);
    set(p.altitudeMeanSeaLevel, 520.0f);
    set(p.altitudeMeanSeaLevelValueType, valueType);
    set(p.yawAngle, static_cast<float>(truth.speed < 0 ? std::fmod(heading + 180.0, 360.0) : heading));
    set(p.yawAngleValueType, valueType);
    set(p.speed2D, static_cast<float>(speed));
    set(p.speed2DValueType, valueType);
    set(p.horizontalAccuracy, truth.gnssFix ? 2.5f : 999.0f);
    set(p.horizontalAccuracyValueType, valueType);
    set(p.preciseLocalTimeSeconds, 1'800'000'000u + (kDriveStartMs + t) / 1000);
    set(p.preciseLocalTimeSecondsValueType, gdt::ValueType::PhysicalValue);
    set(p.preciseLocalTimeNanoseconds, ((kDriveStartMs + t) % 1000) * 1'000'000u);
    set(p.preciseLocalTimeNanosecondsValueType, gdt::ValueType::PhysicalValue);
    return record(t, RecordService::Gnss, gnss::GNSS::positions::Notify::kIndex, p);
}

DriveRecord gnssQuality(std::uint32_t t, bool fix)
{
    gdt::DT_positionsQuality_struct q;
    set(q.positionType, gdt::PositionType::Gnss);
    set(q.hDOP, fix ? 0.9f : 99.0f);
    set(q.hDOPValueType, gdt::ValueType::PhysicalValue);
    set(q.pDOP, fix ? 1.4f : 99.0f);
    set(q.pDOPValueType, gdt::ValueType::PhysicalValue);
    set(q.statusFixType, fix ? 3u : 0u);
    set(q.satsInUse, fix ? 9u : 0u);
    set(q.satsInUseValueType, gdt::ValueType::PhysicalValue);
    return record(t, RecordService::Gnss, gnss::GNSS::positionsQuality::Notify::kIndex, q);
}

DriveRecord gnssSatellites(std::uint32_t t, bool fix)
{
    gdt::DT_posGnssSatInfos_struct s;
    set(s.satInfoStatus0, fix ? 1u : 0u);
    set(s.satInfoValue1, fix ? 9u : 0u);
    return record(t, RecordService::Gnss, gnss::GNSS::posGnssSatInfos::Notify::kIndex, s);
}

void odometry(std::vector<DriveRecord>& out, std::uint32_t t, const vpdrive::DriveTruth& truth, double yawRate,
              double x, double y)
{
    const std::uint64_t stamp = std::uint64_t{kDriveStartMs + t} * 1000u;  // us
    odt::DT_velocities_struct v;
    set(v.velocityType, 0);
    set(v.timestamp, stamp);
    set(v.velocity, static_cast<float>(truth.speed));
    set(v.confidence, 1);
    out.push_back(record(t, RecordService::Odometry, odt::kVelocitiesEventIndex, v));

    odt::DT_angularRates_struct a;
    set(a.angularRateType, 0);
    set(a.timestamp, stamp);
    set(a.angularRate, static_cast<float>(yawRate));
    set(a.confidence, 1);
    out.push_back(record(t, RecordService::Odometry, odt::kAngularRatesEventIndex, a));

    // The client forwards a motion record when the four samples of one time stamp are in.
    odt::DT_additionalVehicleMotionInformations_struct m;
    set(m.timestamp, stamp);
    set(m.drivDirProb, truth.speed < 0 ? -1.0f : 1.0f);
    set(m.drivDirProbConfidence, 1);
    set(m.standingProb, truth.speed == 0.0 ? 1.0f : 0.0f);
    set(m.standingProbConfidence, 1);
    out.push_back(record(t, RecordService::Odometry, odt::kAdditionalVehicleMotionInformationsEventIndex, m));

    odt::DT_pose2D_struct p;
    set(p.timestamp, stamp);
    set(p.positionX, x);
    set(p.positionY, y);
    set(p.heading, static_cast<float>(truth.heading / 1000.0));
    set(p.confidence, 1);
    out.push_back(record(t, RecordService::Odometry, odt::kPose2DEventIndex, p));
}

// The camera's lane lines at the true pose, one element per slot of its frame: the left and right
// lines of the lane, then the next ones beside them, each offset with noise; a line out of view or
// now and then missing keeps its slot, without a line (id 255), unless no later slot has one.
DriveRecord laneMarkingLines(std::uint32_t t, const vpdrive::DriveTruth& truth, bool along, Noise& noise)
{
    std::vector<lmdt::DT_lines_struct> lines;
    std::size_t used = 0;
    std::uint32_t slot = 0;
    for (const std::optional<LaneLineInView>& view :
         linesInView(truth.link, along, truth.lat * 1e-5, truth.lon * 1e-5)) {
        lmdt::DT_lines_struct l;
        set(l.value9, kNoLine);
        ++slot;
        if (view) {
            const double offset = view->leftMetres + kLineSigma * noise.next();
            if (noise.next() <= kLineMissingDraw) {
                set(l.value1, offset);
                set(l.value1Qualifier, kPhysicalValue);
                set(l.value5, kLineQuality);
                set(l.value5Qualifier, kPhysicalValue);
                set(l.category2, kWhiteLine);
                set(l.value9, slot);
                set(l.category3, cameraLineClass(view->kind));
            }
        }
        lines.push_back(l);
        used = *l.value9 != kNoLine ? lines.size() : used;
    }
    lines.resize(std::max<std::size_t>(used, 1));
    return {t, RecordService::LaneMarkings, lmdt::kLinesEventIndex, 0, tlv::encodeVector(lines)};
}

// The camera's position of the vehicle, with noise; without a time stamp of its own, so that the
// application takes the time it arrives.
DriveRecord visualPositions(std::uint32_t t, const vpdrive::DriveTruth& truth, Noise& noise)
{
    const double lat = truth.lat * 1e-5;
    const double north = kVisualSigma * noise.next();
    const double east = kVisualSigma * noise.next();
    vodt::DT_visualPositions_struct v;
    set(v.latitude, lat + north / kMetresPerDegree);
    set(v.latitudeValueType, kPhysicalValue);
    set(v.longitude, truth.lon * 1e-5 + east / (kMetresPerDegree * std::cos(lat * kPi / 180.0)));
    set(v.longitudeValueType, kPhysicalValue);
    set(v.heading, std::fmod(truth.heading / 1000.0 + kVisualHeadingSigma * noise.next() + 360.0, 360.0));
    set(v.headingValueType, kPhysicalValue);
    return record(t, RecordService::VisualOdometry, vodt::kVisualPositionsEventIndex, v);
}

// The links that meet at each node of the network: their numbers, each with true when it starts there.
using LinksAtNode = std::multimap<int, std::pair<int, bool>>;

LinksAtNode linksAtNodes()
{
    LinksAtNode atNode;
    for (const vpdrive::RoadLink& road : vpdrive::RoadNetwork::links()) {
        atNode.emplace(road.startNode, std::make_pair(road.id, true));
        atNode.emplace(road.endNode, std::make_pair(road.id, false));
    }
    return atNode;
}

// The other links at `node` as map-layer references, the direction true for a link that starts there.
ldt::DT_featureReferenceList_struct neighboursAt(const LinksAtNode& atNode, int node, int self)
{
    std::vector<ldt::DT_featureReference_struct> references;
    const auto range = atNode.equal_range(node);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.first != self) {
            references.push_back(
                build::featureReference(0, static_cast<std::uint64_t>(it->second.first), it->second.second));
        }
    }
    return build::listOf<ldt::DT_featureReferenceList_struct>(std::move(references));
}

// The network's links as map-layer links of reference base 0, their numbers the network's, each
// naming the links it shares its start and end nodes with.
std::vector<ldt::DT_link_struct> networkLinks()
{
    const LinksAtNode atNode = linksAtNodes();
    std::vector<ldt::DT_link_struct> links;
    for (const vpdrive::RoadLink& road : vpdrive::RoadNetwork::links()) {
        ldt::DT_link_struct l = build::link(static_cast<std::uint64_t>(road.id), 0);
        l.startNodeLinks = neighboursAt(atNode, road.startNode, road.id);
        l.endNodeLinks = neighboursAt(atNode, road.endNode, road.id);
        std::vector<ldt::DT_coordinate_struct> shape;
        for (const VPShapePoint& point : vpdrive::RoadNetwork::shapeOf(road.id)) {
            shape.push_back(build::coordinate(toLayerUnits(point.first * 1e-5), toLayerUnits(point.second * 1e-5)));
        }
        l.shapePoints = build::listOf<ldt::DT_coordinateList_struct>(std::move(shape));
        l.attributes = build::listOf<ldt::DT_attributeList_struct>(
            {build::attribute(217, {{0.0f, road.lanes}})});
        l.length = static_cast<float>(vpdrive::RoadNetwork::lengthOf(road.id) / 100.0);
        l.direction.emplace().value =
            ldt::DT_direction_struct::Enum((road.forward ? 1u : 0u) | (road.backward ? 2u : 0u));
        links.push_back(std::move(l));
    }
    return links;
}

// Rewrites the wire type of the first member tag of the first element (after the array's length).
Bytes withWrongWireType(Bytes payload)
{
    constexpr std::size_t kFirstTag = 4;
    payload.at(kFirstTag) = static_cast<std::uint8_t>((payload.at(kFirstTag) & 0x8F) | (kWrongWireType << 4));
    return payload;
}

void mapLayers(std::vector<DriveRecord>& out, std::uint32_t t, const Bytes& links, const Bytes& lanes)
{
    out.push_back({t, RecordService::Lvm2, Lvm2::linkLayerShortRange::Notify::kIndex, 0, links});
    out.push_back({t, RecordService::Lvm2, Lvm2::laneLayer::Notify::kIndex, 0, lanes});
}

// A reply of getDiagnosticDataValues carrying `raw`, valid, with the four numbers of the drive.
Bytes diagnosticDataReply(const Bytes& raw)
{
    namespace ddt = xog::services::diagnosticdatadistribution::datatypes;
    ddt::DiagnosticDataResult result;
    result.member1 = 11;
    result.member2 = 22;
    result.member3 = 33;
    result.member4 = 44;
    result.rawData = raw;
    Bytes reply;
    ddt::serializeDiagnosticDataReply(reply, result);
    return reply;
}

void adaptationRecords(std::vector<DriveRecord>& out, std::uint32_t t)
{
    xog::services::diagnosticdatadistribution::datatypes::DT_dataValuesHash_struct hash;
    hash.value1 = 1;
    hash.value2 = 2;
    hash.value3 = 3;
    out.push_back(record(t, RecordService::DiagnosticDataDistribution,
                         DiagnosticDataDistribution::dataValuesHash::Notify::kIndex, hash));
    // The replies of getDiagnosticDataValues, first record 1500, then record 1501.
    out.push_back({t, RecordService::DiagnosticDataDistribution,
                   DiagnosticDataDistribution::getDiagnosticDataValues::kIndex, 0,
                   diagnosticDataReply(kAntennaOffset)});
    out.push_back({t, RecordService::DiagnosticDataDistribution,
                   DiagnosticDataDistribution::getDiagnosticDataValues::kIndex, 0,
                   diagnosticDataReply(kZavConfiguration)});
}

// The way each link of the route is driven: from its start node to its end node, or back.
std::map<int, int> routeDirections(const DrivePlan& plan)
{
    std::map<int, int> directionOf;
    int atNode = 0;
    for (const int link : configOf(plan).route) {
        const vpdrive::RoadLink& road = vpdrive::RoadNetwork::link(link);
        const bool backward = atNode == road.endNode;
        directionOf[link] = backward ? kAgainstDigitisation : kAlongDigitisation;
        atNode = backward ? road.startNode : road.endNode;
    }
    return directionOf;
}

}  // namespace

std::int32_t toLayerUnits(double degrees)
{
    return static_cast<std::int32_t>(std::llround(degrees * 4294967296.0 / 360.0));
}

double fromLayerUnits(std::int32_t units)
{
    return units * 360.0 / 4294967296.0;
}

std::vector<vpdrive::DriveTruth> driveTruth(const DrivePlan& plan)
{
    return vpdrive::generateDrive(configOf(plan)).truth;
}

std::vector<TruthState> truthStates(const DrivePlan& plan)
{
    const std::map<int, int> directionOf = routeDirections(plan);
    std::vector<TruthState> states;
    for (const vpdrive::DriveTruth& step : driveTruth(plan)) {
        const std::uint32_t t = step.timeStamp - kDriveStartMs;
        if (t % kTruthPeriodMs != 0) {
            continue;
        }
        TruthState s;
        s.timeMs = t;
        s.latitude = step.lat * 1e-5;
        s.longitude = step.lon * 1e-5;
        s.headingDeg = step.heading / 1000.0;
        s.speed = step.speed;
        s.link = step.link;
        s.direction = directionOf.at(step.link);
        s.lane = laneAt(step.link, s.direction == kAlongDigitisation, s.latitude, s.longitude);
        states.push_back(s);
    }
    return states;
}

std::vector<DriveRecord> generateRecording(const DrivePlan& plan)
{
    const std::vector<vpdrive::DriveTruth> truth = driveTruth(plan);
    std::vector<DriveRecord> out;
    Noise noise(47);
    const Bytes links = tlv::encodeVector(std::vector<ldt::DT_linkLayerShortRange_struct>{
        build::linkLayer(networkLinks())});
    const Bytes lanes = tlv::encodeVector(std::vector<ldt::DT_laneLayer_struct>{driveLaneLayer()});
    const std::map<int, int> directionOf = routeDirections(plan);
    // The camera's draws apart from the GNSS noise, which stays as it was before the camera came.
    Noise lineNoise(77);
    Noise visualNoise(78);
    std::uint32_t counter = 0;
    double x = 0;
    double y = 0;
    double previousHeading = truth.empty() ? 0.0 : truth.front().heading / 1000.0;
    for (const vpdrive::DriveTruth& step : truth) {
        const std::uint32_t t = step.timeStamp - kDriveStartMs;
        const double heading = step.heading / 1000.0;
        double turn = heading - previousHeading;
        turn -= 360.0 * std::round(turn / 360.0);
        previousHeading = heading;
        const double distance = step.speed * kStepMs / 1000.0;
        x += distance * std::sin(heading * kPi / 180.0);
        y += distance * std::cos(heading * kPi / 180.0);

        if (t % kMapPeriodMs == 0) {
            mapLayers(out, t, links, t == plan.wrongLaneLayerAtMs ? withWrongWireType(lanes) : lanes);
        }
        if (t == kAdaptationAtMs) {
            adaptationRecords(out, t);
        }
        odometry(out, t, step, turn * 1000.0 / kStepMs, x, y);
        if (t % kGnssPeriodMs == 0) {
            out.push_back(gnssPositions(t, ++counter, step, noise));
            if (t == plan.truncatedGnssAtMs) {
                out.back().payload.resize(out.back().payload.size() / 2);
            }
        }
        if (t % kSlowPeriodMs == 0) {
            out.push_back(gnssQuality(t, step.gnssFix));
            out.push_back(gnssSatellites(t, step.gnssFix));
        }
        if (t % kCameraPeriodMs == 0) {
            out.push_back(laneMarkingLines(t, step, directionOf.at(step.link) == kAlongDigitisation, lineNoise));
            out.push_back(visualPositions(t, step, visualNoise));
        }
    }
    return out;
}

}  // namespace pos::drive
