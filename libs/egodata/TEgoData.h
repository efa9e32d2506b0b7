// The pose-graph sample record: one packed 1549-byte record per GNSS, odometry or visual sample on
// its way into the pose-graph fusion, and per estimate on its way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pos::egodata {

// Packed: read members by value (a reference to a member may be misaligned).
#pragma pack(push, 1)

/// Eighteen 8-byte slots of values (or of their variances, at the same positions). Slots 1 to 3
/// hold one 8-byte and one 16-byte value that nothing fills.
struct TEgoValues {
    double altitude = 0.0;              // slot 0, metres above the WGS-84 ellipsoid
    double unfilled8 = 0.0;             // slot 1
    std::uint8_t unfilled16[16] = {};   // slots 2, 3
    double LAT = 0.0;                   // slot 4, degrees
    double LON = 0.0;                   // slot 5, degrees
    double unfilledSlots6To9[4] = {};   // slots 6 to 9
    double velocityX = 0.0;             // slot 10, m/s along the vehicle
    double velocityY = 0.0;             // slot 11, m/s across the vehicle
    double velocityZ = 0.0;             // slot 12, m/s, positive downwards
    double X = 0.0;                     // slot 13, UTM easting
    double Y = 0.0;                     // slot 14, UTM northing
    double Yaw = 0.0;                   // slot 15, radians counter-clockwise from east
    double yawRate = 0.0;               // slot 16
    double height = 0.0;                // slot 17, metres
};

struct TEgoData {
    TEgoValues values;
    std::int64_t timeStamp = -1;               // microseconds; -1 marks an empty record
    std::int32_t utmZone = 0;
    std::uint8_t utmNorth = 0;                 // non-zero: northern hemisphere
    double firstAuxiliary[9] = {};
    std::int64_t firstAuxiliaryTime = 0;
    std::uint16_t reserved = 0;
    std::int64_t validityTime = 0;
    std::uint16_t validityMasks[17] = {};      // one per value, in value order (see EgoMask)
    std::uint8_t covariance[1024] = {};        // off-diagonal covariance data of the fusion side
    std::int64_t covarianceTime = 0;
    std::int32_t covarianceFlag = 0;           // the fusion side's used length of `covariance`
    TEgoValues variances;
    std::int64_t varianceTime = 0;
    double secondAuxiliary[9] = {};
    std::int64_t secondAuxiliaryTime = 0;
};

#pragma pack(pop)

/// Index into `validityMasks` of each value's mask.
enum EgoMask : std::size_t {
    kAltitudeMask = 0,
    kLatMask = 3,
    kLonMask = 4,
    kVelocityXMask = 9,
    kVelocityYMask = 10,
    kVelocityZMask = 11,
    kXMask = 12,
    kYMask = 13,
    kYawMask = 14,
    kYawRateMask = 15,
    kHeightMask = 16,
};

/// Bits of a validity mask.
inline constexpr std::uint16_t kValueSet = 0x0001;
inline constexpr std::uint16_t kVarianceSet = 0x0100;
/// The heading flag of a pose, carried on the yaw mask with the value and with the variance.
inline constexpr std::uint16_t kHeadingValueFlag = 0x0008;
inline constexpr std::uint16_t kHeadingVarianceFlag = 0x0800;
/// The yaw mask of a converted heading: value set with the heading flag.
inline constexpr std::uint16_t kHeadingYawMask = kValueSet | kHeadingValueFlag;

/// The value (or variance) whose mask is `mask`, by its slot: the altitude's is slot 0, any other
/// value's slot is its mask number + 1.
double egoSlot(const TEgoValues& v, EgoMask mask);
void setEgoSlot(TEgoValues& v, EgoMask mask, double value);

/// A stage's result that may drop the sample.
using OptionalEgoData = std::optional<TEgoData>;

/// A record of all zero bytes (every conversion starts from it; timeStamp 0, not -1).
TEgoData zeroEgoData();

static_assert(sizeof(TEgoValues) == 144);
static_assert(sizeof(TEgoData) == 1549);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, LAT) == 32);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, LON) == 40);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, velocityX) == 80);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, velocityY) == 88);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, X) == 104);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, Y) == 112);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, Yaw) == 120);
static_assert(offsetof(TEgoData, values) + offsetof(TEgoValues, yawRate) == 128);
static_assert(offsetof(TEgoData, timeStamp) == 144);
static_assert(offsetof(TEgoData, utmZone) == 152);
static_assert(offsetof(TEgoData, utmNorth) == 156);
static_assert(offsetof(TEgoData, validityTime) == 239);
static_assert(offsetof(TEgoData, validityMasks) == 247);
static_assert(offsetof(TEgoData, validityMasks) + 2 * kLatMask == 253);
static_assert(offsetof(TEgoData, validityMasks) + 2 * kLonMask == 255);
static_assert(offsetof(TEgoData, validityMasks) + 2 * kVelocityXMask == 265);
static_assert(offsetof(TEgoData, validityMasks) + 2 * kXMask == 271);
static_assert(offsetof(TEgoData, validityMasks) + 2 * kYawMask == 275);
static_assert(offsetof(TEgoData, validityMasks) + 2 * kYawRateMask == 277);
static_assert(offsetof(TEgoData, covariance) == 281);
static_assert(offsetof(TEgoData, covarianceFlag) == 1313);
static_assert(offsetof(TEgoData, variances) == 1317);
static_assert(offsetof(TEgoData, variances) + offsetof(TEgoValues, velocityX) == 1397);
static_assert(offsetof(TEgoData, variances) + offsetof(TEgoValues, X) == 1421);
static_assert(offsetof(TEgoData, variances) + offsetof(TEgoValues, Yaw) == 1437);
static_assert(offsetof(TEgoData, variances) + offsetof(TEgoValues, yawRate) == 1445);
static_assert(offsetof(TEgoData, secondAuxiliaryTime) == 1541);

}  // namespace pos::egodata
