// DriveGenerator: kinematics along the route and the messages of every step.
#include "vpdrive/drivegenerator.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <random>
#include <stdexcept>

#include "vpdrive/roadframe.h"
#include "vpdrive/roadnetwork.h"
#include "zel/pos/vp/camerasensor.h"
#include "zel/pos/vp/records/vpmsgtypes.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vppressure.h"
#include "zel/pos/vp/vptemp.h"

namespace vpdrive {

namespace {

using pos::geo::kPi;
constexpr uint32_t kGpsWeek = 2300;
constexpr uint32_t kTowStartMs = 345600000;   // Friday 00:00 of the GPS week
constexpr uint32_t kUtcStart = 1700000000;    // calendar seconds of the drive's start
constexpr uint32_t kSampleAgeMs = 50;         // age of every GNSS sample
constexpr uint8_t kPositionMask = 0xC7;       // with the GPS time of week
constexpr uint8_t kVelocityMask = 0xDF;
constexpr uint8_t kTimeMask = 15;
constexpr uint16_t kDopMask = 0x2C7;
constexpr uint8_t kSatellites = 9;
constexpr int32_t kTemperature = 25;
constexpr double kSeaLevelPressure = 101325.0;  // Pa
constexpr int32_t kLaneHalfWidthCm = 175;
constexpr double kMinCornerDeg = 10.0;        // sharper bends of the shape are driven on an arc
constexpr double kCornerRadius = 10.0;        // m
constexpr double kCornerStepDeg = 3.0;        // heading step of the arc's points
constexpr double kCornerLateralAcc = 2.5;     // m/s^2 in a corner

// A blank record: every byte zero before its constructor runs, so padding is zero too and equal
// drives give equal bytes.
template <class T>
class Blank {
public:
    // The pointer leads into this object's own storage, so a Blank has to stay where it was built:
    // a copy would still write to the source's record. The record's destructor is never run, which
    // suits plain structs only.
    Blank() : m_pValue(new (m_Storage) T()) {}
    T* operator->() { return m_pValue; }
    DriveMessage message(uint16_t type) const
    {
        DriveMessage msg;
        msg.type = type;
        // Taken from the record itself, so ui32TimeStamp must be set before message() is called.
        msg.timeStamp = m_pValue->ui32TimeStamp;
        msg.bytes.assign(m_Storage, m_Storage + sizeof(T));
        return msg;
    }

private:
    alignas(T) unsigned char m_Storage[sizeof(T)] = {};
    T* m_pValue;
};

// Coordinates are in 1e-5 degree but kept as doubles, because the points of an arc lie between
// whole units. The link is that of the stretch ending at this point, which is why at() reports the
// link of the later point.
struct PathPoint {
    double lon;
    double lat;
    double s;  // metres from the route's start
    int link;
};

// A bend of the route driven on an arc: where it starts and ends along the route and the speed
// it is driven at.
struct Corner {
    double sStart;
    double sEnd;
    double speed;  // m/s
};

// The route as one polyline with the running distance at each point. The constructor joins the
// links' shapes, turning those driven against their digitisation, and roundCorners() then builds
// the points that are driven. It needs a route that yields at least two points, since at() reads a
// pair of them.
class Path {
public:
    explicit Path(const std::vector<int>& route)
    {
        std::vector<PathPoint> raw;
        // Zero stands for "not started yet": the first link is then driven from its start node,
        // and every later link has to touch the node the previous one ended at.
        int atNode = 0;
        for (int link : route) {
            const RoadLink& l = RoadNetwork::link(link);
            std::vector<VPShapePoint> shape = RoadNetwork::shapeOf(link);
            if (atNode == l.endNode) {
                std::reverse(shape.begin(), shape.end());
                atNode = l.startNode;
            } else if (atNode == 0 || atNode == l.startNode) {
                atNode = l.endNode;
            } else {
                throw std::invalid_argument("DriveGenerator: route links do not meet");
            }
            // A later link's first point is the node the previous link ended on. Adding it again
            // would make a stretch of zero length, whose bearing of 0 would look like a bend. The
            // shared node therefore keeps the previous link's number.
            for (size_t i = raw.empty() ? 0 : 1; i < shape.size(); ++i) {
                raw.push_back({static_cast<double>(shape[i].first), static_cast<double>(shape[i].second), 0.0, link});
            }
        }
        roundCorners(raw);
    }

    double length() const { return m_Points.back().s; }

    /// The rounded corners in driving order.
    const std::vector<Corner>& corners() const { return m_Corners; }

    // Position, heading of travel (degrees) and link at distance s.
    void at(double s, double& lon, double& lat, double& heading, int& link) const
    {
        s = std::clamp(s, 0.0, length());
        size_t i = 1;
        // Finds the first point at or beyond s, so a distance exactly on a point belongs to the
        // stretch ending there. With points at 0, 40 and 100 m, s = 40 gives the first stretch
        // with f = 1, and s = 70 the second with f = 0.5.
        while (i + 1 < m_Points.size() && m_Points[i].s < s) {
            ++i;
        }
        const PathPoint& a = m_Points[i - 1];
        const PathPoint& b = m_Points[i];
        const double f = b.s > a.s ? (s - a.s) / (b.s - a.s) : 0.0;
        lon = a.lon + (b.lon - a.lon) * f;
        lat = a.lat + (b.lat - a.lat) * f;
        // The heading is constant along a stretch and jumps at its end; the yaw rate in run()
        // comes from these jumps, so the fine arc points are what spread a turn over several
        // steps.
        heading = bearing(a, b);
        link = b.link;
    }

private:
    // Metres east for a longitude difference, both arguments in 1e-5 degree. The cosine accounts
    // for meridians drawing together away from the equator.
    static double eastOf(double dLon, double lat) { return dLon * kMetresPerUnitLat * std::cos(lat * 1e-5 * kPi / 180); }

    // A vehicle cannot turn on the spot: every bend of the shape sharper than kMinCornerDeg is
    // driven on an arc of kCornerRadius (smaller where the shape is too short for it).
    void roundCorners(const std::vector<PathPoint>& raw)
    {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (i == 0 || i + 1 == raw.size()) {
                add(raw[i].lon, raw[i].lat, raw[i].link);
                continue;
            }
            const PathPoint& v = raw[i];
            const double bIn = bearing(raw[i - 1], v);
            const double bOut = bearing(v, raw[i + 1]);
            double turn = bOut - bIn;
            // Brings the turn into -180 to 180 degrees, positive to the right. From 350 to 10
            // degrees the raw difference is -340, which becomes +20 instead of nearly a full turn
            // to the left.
            turn -= 360.0 * std::round(turn / 360.0);
            if (std::fabs(turn) < kMinCornerDeg) {
                add(v.lon, v.lat, v.link);
                continue;
            }
            const double lenIn = metres(raw[i - 1], v);
            const double lenOut = metres(v, raw[i + 1]);
            const double tanHalf = std::tan(std::fabs(turn) / 2.0 * kPi / 180.0);
            // The arc takes radius * tanHalf from both neighbouring stretches. Capping that at 45
            // % of the shorter one keeps the arcs at the two ends of a stretch from overlapping. A
            // 90 degree bend between 10 m stretches gets min(10, 4.5) = 4.5 m.
            const double radius = std::min(kCornerRadius, 0.45 * std::min(lenIn, lenOut) / tanHalf);
            const double tangent = radius * tanHalf;
            const double side = turn > 0 ? 1.0 : -1.0;
            // East and north in metres from the bend's vertex.
            const auto dir = [](double deg, double& e, double& n) {
                e = std::sin(deg * kPi / 180.0);
                n = std::cos(deg * kPi / 180.0);
            };
            double e = 0;
            double n = 0;
            dir(bIn, e, n);
            // The arc starts on the incoming stretch, one tangent length before the vertex; its
            // centre lies one radius from there, on the side the road turns to.
            const double e1 = -e * tangent;
            const double n1 = -n * tangent;
            dir(bIn + 90.0 * side, e, n);
            const double ce = e1 + e * radius;
            const double cn = n1 + n * radius;
            const size_t first = m_Points.size();
            // Rounded up, so no heading step exceeds kCornerStepDeg: 90 degrees give 30 steps and
            // 31 points, 10 degrees give 4 steps of 2.5. Bends below kMinCornerDeg never get here,
            // so the division by steps is never by zero.
            const int steps = static_cast<int>(std::ceil(std::fabs(turn) / kCornerStepDeg));
            for (int k = 0; k <= steps; ++k) {
                const double h = bIn + turn * k / steps;
                dir(h + 90.0 * side, e, n);
                const double pe = ce - e * radius;
                const double pn = cn - n * radius;
                // Offsets in metres go back to 1e-5 degree at the vertex's latitude. The first
                // half of the arc, middle point included, counts as the incoming link and the rest
                // as the outgoing one; inside a single link both are the same.
                add(v.lon + pe / eastOf(1.0, v.lat), v.lat + pn / kMetresPerUnitLat,
                    2 * k <= steps ? v.link : raw[i + 1].link);
            }
            // The distances exist only once the arc's points have been added. The speed follows
            // from v * v / radius = kCornerLateralAcc: 5 m/s on the full 10 m radius, about 3.35
            // m/s on 4.5 m.
            m_Corners.push_back({m_Points[first].s, m_Points.back().s, std::sqrt(kCornerLateralAcc * radius)});
        }
    }

    static double metres(const PathPoint& a, const PathPoint& b)
    {
        return std::hypot(eastOf(b.lon - a.lon, a.lat), (b.lat - a.lat) * kMetresPerUnitLat);
    }

    // Clockwise from north in 0 to 360 degrees, hence atan2 with east first. Due west gives -90,
    // returned as 270.
    static double bearing(const PathPoint& a, const PathPoint& b)
    {
        const double east = eastOf(b.lon - a.lon, a.lat);
        const double north = (b.lat - a.lat) * kMetresPerUnitLat;
        const double deg = std::atan2(east, north) * 180.0 / kPi;
        return deg < 0 ? deg + 360.0 : deg;
    }

    // The running distance is set here only; the zero distances of the raw points are never used.
    void add(double lon, double lat, int link)
    {
        const PathPoint point{lon, lat, 0.0, link};
        const double s = m_Points.empty() ? 0.0 : m_Points.back().s + metres(m_Points.back(), point);
        m_Points.push_back({lon, lat, s, link});
    }

    std::vector<PathPoint> m_Points;
    std::vector<Corner> m_Corners;
};

// Slope of a link in the direction it is driven, per mille.
double slopeAlong(const std::vector<int>& route, int link)
{
    // Repeats the node walk of Path's constructor, because the sign depends on the direction of
    // driving: a link with slope 30 driven from its end node gives -30. The two walks must agree,
    // or the height would change the wrong way.
    int atNode = 0;
    for (int entry : route) {
        const RoadLink& l = RoadNetwork::link(entry);
        const bool reversed = atNode == l.endNode;
        atNode = reversed ? l.startNode : l.endNode;
        if (entry == link) {
            return reversed ? -l.slope : l.slope;
        }
    }
    return 0.0;
}

// Rounds to the nearest whole unit, halves away from zero. The value must fit 32 bits; even 180
// degrees in 1e-7 degree, 1.8e9, does.
int32_t toUnits(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

// Steps the vehicle along the path and writes the messages of each step from the same speed,
// position and height, so the sensors agree with one another apart from their noise. It serves a
// single run(), which hands its drive over and leaves the state at the end of the route.
class Generator {
public:
    explicit Generator(const DriveConfig& config) : m_Config(config), m_Path(config.route), m_Random(config.seed) {}

    Drive run()
    {
        const double dt = m_Config.stepMs / 1000.0;
        double lon = 0;
        double lat = 0;
        double heading = 0;
        int link = 0;
        m_Path.at(0, lon, lat, heading, link);
        double prevHeading = heading;
        // The end is included: 120000 ms at 100 ms give 1201 steps. stepMs and gnssPeriodMs must
        // be above zero, as one advances the loop and divides the turn, and the other is a
        // modulus.
        for (uint32_t t = 0; t <= m_Config.durationMs; t += m_Config.stepMs) {
            const uint32_t ts = m_Config.startTimeMs + t;
            // The speed is chosen from the position of the previous step and then moves the
            // vehicle, so position, truth and wheel pulses of a step all rest on the same m_v.
            updateSpeed(t, dt);
            m_s = std::clamp(m_s + m_v * dt, 0.0, m_Path.length());
            m_Path.at(m_s, lon, lat, heading, link);
            // Slope is per mille, hence the 1000. The speed is signed, so reversing takes back
            // height gained going forward: 13.9 m/s for 0.1 s on a slope of 30 adds about 4 cm.
            m_Height += m_v * dt * slopeAlong(m_Config.route, link) / 1000.0;
            double turn = heading - prevHeading;
            turn -= 360.0 * std::round(turn / 360.0);
            prevHeading = heading;
            const double yawRate = turn / dt;  // deg/s, positive to the right
            // The outage includes its start but not its end: from 40000 to 52000 ms, the sample at
            // 40000 has no fix and the one at 52000 has one again.
            const bool fix = t < m_Config.outageStartMs || t >= m_Config.outageEndMs;
            // The truth carries no noise. The modulo catches a heading such as 359.9996 degrees,
            // which rounds to 360000 and has to become 0.
            m_Drive.truth.push_back({ts, toUnits(lon), toUnits(lat), toUnits(heading * 1000) % 360000, m_v, link, fix});

            wheels(ts, dt, yawRate);
            // gyro() and gnss() draw from the same random engine. Swapping them, or adding a draw,
            // changes all later noise of a given seed.
            gyro(ts, yawRate);
            pressure(ts);
            camera(ts);
            // Fires only on steps that are multiples of the period, so the period should be a
            // multiple of stepMs: with 100 ms steps, 250 ms would give a sample every 500 ms.
            if (t % m_Config.gnssPeriodMs == 0) {
                gnss(ts, t, lon, lat, heading, fix);
                temperature(ts);
            }
        }
        // A member is not moved on return by itself; without the move all messages would be
        // copied.
        return std::move(m_Drive);
    }

private:
    // Sets m_v by priority: reversing at the end of the drive, then waiting at the stop, then the
    // lowest of cruise speed and the braking limits for the stop, the corners and the route's end.
    void updateSpeed(uint32_t t, double dt)
    {
        // Written as a sum because durationMs - reverseDurationMs would wrap if the reversing were
        // longer than the drive. With the defaults it holds from 117100 ms on: 30 steps of 0.15 m,
        // 4.5 m backwards.
        if (t + m_Config.reverseDurationMs > m_Config.durationMs) {
            m_v = -m_Config.reverseSpeed;
            return;
        }
        if (m_StopUntil != 0) {
            if (t < m_StopUntil) {
                m_v = 0;
                return;
            }
            m_StopUntil = 0;
            // Lets the vehicle leave. Without this flag the remaining distance would still be
            // within the tolerance and the stop would begin again.
            m_bStopped = true;
        }
        double target = m_Config.cruiseSpeed;
        if (!m_bStopped) {
            const double left = m_Config.stopAtDistance - m_s;
            // The last 5 cm count as arrived, so the stop does not depend on a step landing
            // exactly on the distance.
            if (left <= 0.05) {
                m_v = 0;
                m_StopUntil = t + m_Config.stopDurationMs;
                return;
            }
            // The highest speed from which the remaining distance is enough to stop, from v * v =
            // 2 * a * left. At 2 m/s^2, 25 m left allow 10 m/s, and braking from 13.9 m/s begins
            // about 48 m ahead.
            target = std::min(target, std::sqrt(2.0 * m_Config.acceleration * left));
        }
        // Slowing down ahead of a corner and driving it at its speed.
        for (const Corner& corner : m_Path.corners()) {
            if (corner.sEnd <= m_s) {
                continue;
            }
            // Zero inside the corner, where the limit becomes the corner's own speed. At 30 m
            // before a 5 m/s corner and 2 m/s^2 it is sqrt(25 + 120), about 12 m/s.
            const double ahead = std::max(0.0, corner.sStart - m_s);
            target = std::min(target, std::sqrt(corner.speed * corner.speed + 2.0 * m_Config.acceleration * ahead));
        }
        if (m_s >= m_Path.length()) {
            target = 0;
        }
        // Only speeding up is limited here. A lower target applies at once, since the braking
        // curves above already fall gradually.
        m_v = std::min(target, m_v + m_Config.acceleration * dt);
    }

    void wheels(uint32_t ts, double dt, double yawRate)
    {
        const double d = m_v * dt * 100.0;  // cm, signed
        // Half the difference between the outer and inner wheel's path, in cm. A right turn is
        // positive and lengthens the left wheels' way: 3 degrees in a step with a 160 cm track
        // give about 4.2 cm more on the left and less on the right.
        const double dTurn = yawRate * kPi / 180.0 * dt * m_Config.track / 2.0;
        const double distances[4] = {d + dTurn, d - dTurn, d + dTurn, d - dTurn};
        const uint32_t wheels[4] = {VP_DWS_WHEEL_LEFT_FRONT, VP_DWS_WHEEL_RIGHT_FRONT, VP_DWS_WHEEL_LEFT_REAR,
                                    VP_DWS_WHEEL_RIGHT_REAR};
        for (int i = 0; i < 4; ++i) {
            // The fraction of a pulse is carried to the next step, otherwise distance would be
            // lost at every step. At 2 cm per pulse, 15 cm are 7.5 pulses: 7 are sent first and 8
            // the next time. The sign goes into the direction field instead.
            m_Pulses[i] += std::fabs(distances[i]) / m_Config.distancePerPulse;
            const double whole = std::floor(m_Pulses[i]);
            m_Pulses[i] -= whole;
            Blank<DiffSpeedPulseMsg_t> msg;
            msg->ui32TimeStamp = ts;
            msg->i32PulseCount = static_cast<int32_t>(whole);
            msg->ui8Direction = m_v < 0 ? 1 : 0;
            msg->ui32WheelIndex = wheels[i];
            m_Drive.messages.push_back(msg.message(VP_MSG_DIFF_SPEED_PULSE));
        }
    }

    void gyro(uint32_t ts, double yawRate)
    {
        std::normal_distribution<double> noise(0.0, m_Config.gyroSigma);
        Blank<AngVelMsg_t> msg;
        msg->ui32TimeStamp = ts;
        // A signed rate in an unsigned field: -1500 mdeg/s is stored as 4294965796 and has to be
        // read back as a signed number.
        msg->ui32Value = static_cast<uint32_t>(toUnits((yawRate + noise(m_Random)) * 1000.0));  // mdeg/s
        m_Drive.messages.push_back(msg.message(VP_MSG_ANGULAR_VELOCITY));
    }

    void pressure(uint32_t ts)
    {
        const double altitude = m_Config.altitudeCm / 100.0 + m_Height;
        Blank<PressureMsg_t> msg;
        msg->ui32TimeStamp = ts;
        // The standard barometric formula, with altitude in metres; 520 m give about 95.2 kPa. The
        // altitude sent beside it comes from the same height, so the two agree.
        msg->ui32Pressure = static_cast<uint32_t>(std::lround(kSeaLevelPressure * std::pow(1 - 2.25577e-5 * altitude, 5.25588)));
        msg->i32Altitude = toUnits(altitude * 100.0);
        m_Drive.messages.push_back(msg.message(VP_MSG_PRESSURE));
    }

    void camera(uint32_t ts)
    {
        Blank<zel::pos::vp::CameraSensorMsg_t> msg;
        msg->ui32TimeStamp = ts;
        for (int side = 0; side < 2; ++side) {
            zel::pos::vp::CameraLine_t& line = msg->aLines[side];
            line.ui16Value1 = 3;  // quality
            // The offsets are signed values in an unsigned field, so -175 is stored as 4294967121.
            // Both lines keep the same distance, as a vehicle in the middle of its lane would see
            // them.
            line.ui32Value4 = static_cast<uint32_t>(side == 0 ? -kLaneHalfWidthCm : kLaneHalfWidthCm);
            line.ui8Code1 = 1;
            line.ui8Code2 = 0;
        }
        m_Drive.messages.push_back(msg.message(VP_MSG_CAMERA));
    }

    void temperature(uint32_t ts)
    {
        Blank<TemperatureMsg_t> msg;
        msg->ui32TimeStamp = ts;
        msg->ui32Temperature = static_cast<uint32_t>(kTemperature);
        m_Drive.messages.push_back(msg.message(VP_MSG_TEMPERATURE));
    }

    void gnss(uint32_t ts, uint32_t t, double lon, double lat, double heading, bool fix)
    {
        std::normal_distribution<double> noise(0.0, m_Config.gnssSigma);
        // Drawn even when there is no fix, so moving the outage does not change the noise of the
        // rest of the drive.
        const double north = noise(m_Random);
        const double east = noise(m_Random);
        // The noise in metres becomes 1e-5 degree first; the factor 100 then turns the whole into
        // 1e-7 degree.
        const double lat7 = (lat + north / kMetresPerUnitLat) * 100.0;
        const double lon7 = (lon + east / (kMetresPerUnitLat * std::cos(lat * 1e-5 * kPi / 180))) * 100.0;
        const uint32_t status = fix ? VP_GPS_STATUS_FIX : VP_GPS_STATUS_NO_FIX;
        const uint32_t towMs = kTowStartMs + t;
        // Unsigned, so startTimeMs must be at least kSampleAgeMs or the first sample's time wraps.
        const uint32_t corrected = ts - kSampleAgeMs;
        const int32_t altitudeCm = toUnits(m_Config.altitudeCm + m_Height * 100.0);

        Blank<GPSDOPMsg_t> dop;
        dop->ui32TimeStamp = ts;
        dop->ui16ValidMask = kDopMask;
        dop->ui32CorrectedTime = corrected;
        // PDOP 1.7, HDOP 0.9, VDOP 1.4, the fifth value 0.8 and GDOP 2.0 in the engine's scale.
        const uint16_t values[5] = {1700, 900, 1400, 800, 2000};
        std::copy(values, values + 5, dop->aui16Dop);
        dop->ui32FixType = fix ? 3 : 0;
        dop->ui32Status = status;
        m_Drive.messages.push_back(dop.message(VP_MSG_GPS_DOP));

        Blank<GPSPositionMsg_t> pos;
        pos->ui32TimeStamp = ts;
        pos->ui8ValidMask = kPositionMask;
        pos->ui32CorrectedTime = corrected;
        pos->i32LongitudeFine = fix ? toUnits(lon7) : 0;
        pos->i32LatitudeFine = fix ? toUnits(lat7) : 0;
        // Derived from the fine value, so both describe the same noisy point; the division drops
        // the last two digits.
        pos->i32Longitude = pos->i32LongitudeFine / 100;
        pos->i32Latitude = pos->i32LatitudeFine / 100;
        pos->i32Altitude = fix ? altitudeCm : 0;
        pos->i32Altitude2 = pos->i32Altitude;
        pos->ui32TowMillis = towMs;
        pos->ui32TowSeconds = towMs / 1000;
        pos->ui32Status = status;
        pos->ui32FixWord = fix ? VP_GPS_FIX_WORD : 0;
        m_Drive.messages.push_back(pos.message(VP_MSG_GPS_POSITION));

        Blank<GPSSatMsg_t> sat;
        sat->ui32TimeStamp = ts;
        sat->ui8ValidMask = 1;
        // Without a fix the count is 0, the loop below fills nothing and the entries stay zero.
        sat->ui8SatelliteCount = fix ? kSatellites : 0;
        for (uint8_t i = 0; i < sat->ui8SatelliteCount; ++i) {
            sat->aSatellites[i] = {static_cast<uint32_t>(i + 1), 40u + i, static_cast<uint16_t>(30 * i), 1};
        }
        m_Drive.messages.push_back(sat.message(VP_MSG_GPS_SATELLITES));

        Blank<GPSTimeMsg_t> time;
        time->ui32TimeStamp = ts;
        time->ui8ValidMask = kTimeMask;
        time->ui32CorrectedTime = corrected;
        time->ui32TowMillis = towMs;
        time->ui32TowSeconds = towMs / 1000;
        // GPS broadcasts the week in ten bits, so it starts over every 1024 weeks: 2300 becomes
        // 252.
        time->ui32Week = kGpsWeek & 0x3FF;
        time->ui32UtcOffset = VP_GPS_UTC_OFFSET;
        time->ui32UtcCalendarTime = kUtcStart + t / 1000;
        time->ui32Status = status;
        m_Drive.messages.push_back(time.message(VP_MSG_GPS_TIME));

        // North, east and down (negated up) velocity and ground speed in cm/s, course in mdeg.
        const double speed = std::fabs(m_v);
        // The course is the direction of movement and the heading that of the nose, which are
        // opposite while reversing: heading 350 gives 530, wrapped to 170. The speed is therefore
        // positive in both cases.
        const double course = m_v < 0 ? std::fmod(heading + 180.0, 360.0) : heading;
        Blank<GPSVelocityMsg_t> vel;
        vel->ui32TimeStamp = ts;
        vel->ui8ValidMask = kVelocityMask;
        vel->ui32CorrectedTime = corrected;
        vel->ai32Velocity[0] = toUnits(speed * std::cos(course * kPi / 180) * 100.0);
        vel->ai32Velocity[1] = toUnits(speed * std::sin(course * kPi / 180) * 100.0);
        vel->ai32Velocity[2] = 0;
        vel->ai32Velocity[3] = toUnits(speed * 100.0);
        vel->ai32Velocity[4] = toUnits(course * 1000.0);
        vel->ui32TowMillis = towMs;
        vel->ui32TowSeconds = towMs / 1000;
        vel->ui32Status = status;
        m_Drive.messages.push_back(vel.message(VP_MSG_GPS_VELOCITY));
    }

    DriveConfig m_Config;
    Path m_Path;
    std::mt19937 m_Random;
    Drive m_Drive;
    double m_s = 0;
    double m_v = 0;
    // Metres above the route's start; altitudeCm is added where a message needs the full height.
    double m_Height = 0;
    // Fraction of a pulse still owed by each wheel, in the order of the wheels array; below 1
    // between steps.
    double m_Pulses[4] = {};
    uint32_t m_StopUntil = 0;
    bool m_bStopped = false;
};

}  // namespace

Drive generateDrive(const DriveConfig& config)
{
    return Generator(config).run();
}

namespace {

// One function per struct and type number, all with the same signature, so that the table below
// can hold them as plain pointers.
template <class Msg, int N>
std::unique_ptr<ISensorMessage> makeMessage(const DriveMessage& message)
{
    return std::make_unique<TSensorMsg<Msg, N>>(message.as<Msg>());
}

using MessageMaker = std::unique_ptr<ISensorMessage> (*)(const DriveMessage&);

struct MessageKind {
    uint16_t type;
    MessageMaker make;
};

// Each row names its type twice, once for the lookup and once inside the built message, and both
// must be the same. A new message type needs a row here, or toSensorMessage() returns null for it.
const MessageKind kMessageKinds[] = {
    {VP_MSG_GPS_DOP, makeMessage<GPSDOPMsg_t, VP_MSG_GPS_DOP>},
    {VP_MSG_GPS_POSITION, makeMessage<GPSPositionMsg_t, VP_MSG_GPS_POSITION>},
    {VP_MSG_GPS_SATELLITES, makeMessage<GPSSatMsg_t, VP_MSG_GPS_SATELLITES>},
    {VP_MSG_GPS_TIME, makeMessage<GPSTimeMsg_t, VP_MSG_GPS_TIME>},
    {VP_MSG_GPS_VELOCITY, makeMessage<GPSVelocityMsg_t, VP_MSG_GPS_VELOCITY>},
    {VP_MSG_ANGULAR_VELOCITY, makeMessage<AngVelMsg_t, VP_MSG_ANGULAR_VELOCITY>},
    {VP_MSG_TEMPERATURE, makeMessage<TemperatureMsg_t, VP_MSG_TEMPERATURE>},
    {VP_MSG_DIFF_SPEED_PULSE, makeMessage<DiffSpeedPulseMsg_t, VP_MSG_DIFF_SPEED_PULSE>},
    {VP_MSG_PRESSURE, makeMessage<PressureMsg_t, VP_MSG_PRESSURE>},
    {VP_MSG_CAMERA, makeMessage<zel::pos::vp::CameraSensorMsg_t, VP_MSG_CAMERA>},
};

}  // namespace

std::unique_ptr<ISensorMessage> toSensorMessage(const DriveMessage& message)
{
    for (const MessageKind& kind : kMessageKinds) {
        if (kind.type == message.type) {
            return kind.make(message);
        }
    }
    return nullptr;
}

size_t countMessages(const Drive& drive, uint16_t type)
{
    return static_cast<size_t>(std::count_if(drive.messages.begin(), drive.messages.end(),
                                             [type](const DriveMessage& m) { return m.type == type; }));
}

}  // namespace vpdrive
