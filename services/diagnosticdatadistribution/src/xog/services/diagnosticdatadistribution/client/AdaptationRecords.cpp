/*
 * Turns the raw bytes of the two adaptation records into typed values, rewrites the sensor setup
 * from a configuration and writes the log texts. Constant tables drive the antenna decoding and
 * the setup rewrite, and both decoders read their multi-byte fields through one big-endian helper.
 * The functions keep no state and take no lock; records, setup and logger belong to the caller.
 * Neither decoder checks the length of its input, so the caller has to compare it with the
 * header's length constants first.
 */
#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"

#include "ara/log/logging.h"

#include <cstdio>

namespace diagDataDistClient {

namespace {

constexpr double kMetresPerCount = 0.01;
// Upper limit in metres, reached at 1000 counts (0x03E8); two bytes could otherwise carry up to
// 655.35 m.
constexpr double kLargestOffset = 10.0;
constexpr float kSigmaPerCount = 0.01f;

constexpr const char* kAntennaTitle = "Got new adaptation values for the GNSS antenna offset.";
constexpr const char* kAntennaRaw = "\nRaw data is ";
constexpr const char* kAntennaOffsets = "\nCalculated offsets:(x, y, z) = (";
constexpr const char* kMetresComma = "m,";
constexpr const char* kAxleDistance = "m), axle distance = ";
constexpr const char* kMetres = "m";

constexpr const char* kZavTitle = "Got new adaptation values for ZAV configuration: ";

/// Where each field of the antenna record sits: its first byte.
struct AntennaField {
    std::size_t offset;
    double AntennaOffset::*field;
};
// The wire order is the reverse of the struct's: the axle distance comes first and x last.
constexpr std::array<AntennaField, 4> kAntennaFields{{
    {0, &AntennaOffset::axleDistance},
    {2, &AntennaOffset::z},
    {4, &AntennaOffset::y},
    {6, &AntennaOffset::x},
}};

/// The sensor-setup entries a new configuration sets, and from which field.
struct SetupEntry {
    std::size_t index;
    std::uint8_t ZavConfiguration::*field;
};
// Entries 3, 4, 5, 6 and 8 have no row and keep what the setup holds. cameraOdometryInput feeds
// two entries, while cameraPositionInput feeds none.
constexpr std::array<SetupEntry, 6> kSetupEntries{{
    {0, &ZavConfiguration::gnssInput},            // GNSS
    {1, &ZavConfiguration::odometryInput},        // BD_Odometrie
    {2, &ZavConfiguration::cameraOdometryInput},  // Kamera_Position
    {7, &ZavConfiguration::mapInput},             // BD_Karte_LVM
    {9, &ZavConfiguration::laneMarkingsInput},    // Kamera_BV_Linien
    {10, &ZavConfiguration::cameraOdometryInput}, // Kamera_Odometrie
}};

// Reads `width` bytes, most significant first: 01 2C gives 1 * 256 + 44 = 300. The result has 32
// bits, so a width above 4 would push the first bytes out, and operator[] does not check that
// `raw` reaches offset + width.
std::uint32_t bigEndian(const RawData& raw, std::size_t offset, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | raw[offset + i];
    }
    return value;
}

// Used for the log texts only: an input byte of 2 prints as true there, while the configuration
// keeps the 2.
bool flag(std::uint8_t value) { return value != 0; }

}  // namespace

AntennaOffset decodeAntennaOffset(const RawData& raw)
{
    AntennaOffset offset;
    for (const AntennaField& f : kAntennaFields) {
        // The count is unsigned, so no offset is negative: 01 2C is 300 counts and gives 3 m.
        const double metres = bigEndian(raw, f.offset, 2) * kMetresPerCount + 0.0;
        offset.*(f.field) = metres < kLargestOffset ? metres : kLargestOffset;
    }
    return offset;
}

ZavConfiguration decodeZavConfiguration(const RawData& raw)
{
    ZavConfiguration c;
    c.maxNumOptimizableVertices = bigEndian(raw, 0, 3);
    c.intervalLengthOptimizableVertices = static_cast<std::uint16_t>(bigEndian(raw, 3, 2));
    c.verbosity = raw[5];
    // 01 90 is 400 counts and gives 4.0.
    c.sigmaBoundaryForOutliers = static_cast<float>(bigEndian(raw, 6, 2)) * kSigmaPerCount + 0.0f;
    c.cameraPositionInput = raw[8];
    c.gnssInput = raw[9];
    c.mapInput = raw[10];
    c.odometryInput = raw[11];
    c.laneMarkingsInput = raw[12];
    c.cameraOdometryInput = raw[13];
    c.optimizationAlgorithm = raw[14];
    c.numOptimizerIterations = raw[15];
    // Bytes 16 and 17 are passed over: they reach no field, but stay visible in the raw data text.
    c.globalPoseTimeAlignment = raw[18];
    c.useMarginalization = raw[19];
    // The sums add the received bytes, not on/off flags, and are cut to eight bits: 1 + 2 gives 3,
    // and 0x80 + 0x80 = 256 gives 0.
    c.numAbsolutePoseSources = static_cast<std::uint8_t>(c.gnssInput + c.cameraPositionInput);
    c.odometrySources = static_cast<std::uint8_t>(c.cameraOdometryInput + c.odometryInput);
    return c;
}

void updateSensorSetup(SensorSetup& setup, const ZavConfiguration& configuration)
{
    for (const SetupEntry& entry : kSetupEntries) {
        setup[entry.index] = configuration.*(entry.field);
    }
}

std::string rawDataToString(const RawData& raw)
{
    std::string text;
    char entry[32];
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Even a 16-digit index needs only 25 characters and the terminator, so the 32 bytes of
        // `entry` are enough.
        std::snprintf(entry, sizeof entry, "[%zx]: 0x%02x ", i, static_cast<unsigned>(raw[i]));
        text += entry;
    }
    return text;
}

void logAntennaOffset(ara::log::Logger& logger, const RawData& raw, const AntennaOffset& offset)
{
    logger.LogInfo() << kAntennaTitle << kAntennaRaw << rawDataToString(raw) << kAntennaOffsets << offset.x
                     << kMetresComma << offset.y << kMetresComma << offset.z << kAxleDistance << offset.axleDistance
                     << kMetres;
}

void logZavConfiguration(ara::log::Logger& logger, const RawData& raw, const ZavConfiguration& c)
{
    // laneMarkingsInput has no text of its own; its byte shows only in the raw data, at index c.
    logger.LogInfo() << kZavTitle << ", raw data =" << rawDataToString(raw)
                     << ", useMarginalization =" << flag(c.useMarginalization)
                     << ", globalPoseTimeAlignment =" << c.globalPoseTimeAlignment
                     << ", numAbsolutePoseSources = " << c.numAbsolutePoseSources
                     << ", odometrySources = " << c.odometrySources
                     << ", numOptimizerIterations = " << c.numOptimizerIterations
                     << ", optimizationAlgorithm = " << c.optimizationAlgorithm
                     << ", cameraOdometryInput = " << flag(c.cameraOdometryInput)
                     << ", odometryInput = " << flag(c.odometryInput) << ", mapInput = " << flag(c.mapInput)
                     << ", gnssInput = " << flag(c.gnssInput)
                     << ", cameraPositionInput = " << flag(c.cameraPositionInput)
                     << ", sigmaBoundaryForOutliers = " << c.sigmaBoundaryForOutliers
                     << ", verbosity = " << c.verbosity
                     << ", intervalLengthOptimizableVertices = " << c.intervalLengthOptimizableVertices
                     << ", maxNumOptimizableVertices = " << c.maxNumOptimizableVertices;
}

}  // namespace diagDataDistClient
