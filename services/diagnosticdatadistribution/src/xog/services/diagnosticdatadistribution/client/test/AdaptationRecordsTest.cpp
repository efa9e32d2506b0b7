// The adaptation records: antenna offset and fusion configuration decoded byte for byte, the
// sensor setup a configuration rewrites, the raw data text and the two log texts.
#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace diagDataDistClient {
namespace {

// Bundles all 16 fields so that two configurations can be compared in one check. A field added to
// the struct has to be added here as well, or the comparison passes over it. The tuple holds
// references into `c`, so with a temporary it is valid only until the end of the full expression.
auto tie(const ZavConfiguration& c)
{
    return std::tie(c.useMarginalization, c.globalPoseTimeAlignment, c.numAbsolutePoseSources, c.odometrySources,
                    c.numOptimizerIterations, c.optimizationAlgorithm, c.cameraOdometryInput, c.laneMarkingsInput,
                    c.odometryInput, c.mapInput, c.gnssInput, c.cameraPositionInput, c.sigmaBoundaryForOutliers,
                    c.verbosity, c.intervalLengthOptimizableVertices, c.maxNumOptimizableVertices);
}

/// Every byte distinct, so that each field shows where it comes from.
const RawData kConfiguration{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x90, 0x01, 0x02,
                             0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x09, 0x0A};

// Four different values, so that a swapped pair of fields shows: 100, 200, 300 and 10 counts give
// 1.0, 2.0, 3.0 and 0.1 m in wire order.
TEST(AntennaOffset, FieldsInWireOrder)
{
    const AntennaOffset o = decodeAntennaOffset({0x00, 0x64, 0x00, 0xC8, 0x01, 0x2C, 0x00, 0x0A});
    EXPECT_DOUBLE_EQ(o.axleDistance, 1.0);
    EXPECT_DOUBLE_EQ(o.z, 2.0);
    EXPECT_DOUBLE_EQ(o.y, 3.0);
    EXPECT_DOUBLE_EQ(o.x, 0.1);
    // Zero bytes have to give exactly 0.0, the same values as before the first record.
    const AntennaOffset zero = decodeAntennaOffset(RawData(8, 0));
    EXPECT_EQ(std::tie(zero.x, zero.y, zero.z, zero.axleDistance), std::make_tuple(0.0, 0.0, 0.0, 0.0));
}

TEST(AntennaOffset, ValuesStopAtTenMetres)
{
    // 0x03E8 is 1000 counts and meets the limit exactly, 0x03E9 would be 10.01 m and 0xFFFF 655.35
    // m.
    for (const RawData& field : {RawData{0x03, 0xE8}, RawData{0x03, 0xE9}, RawData{0xFF, 0xFF}}) {
        // The same two bytes fill each of the four fields, so the limit is checked for each of
        // them.
        const RawData raw{field[0], field[1], field[0], field[1], field[0], field[1], field[0], field[1]};
        const AntennaOffset o = decodeAntennaOffset(raw);
        EXPECT_EQ(std::tie(o.x, o.y, o.z, o.axleDistance), std::make_tuple(10.0, 10.0, 10.0, 10.0));
    }
}

TEST(ZavConfigurationRecord, EveryFieldFromItsBytes)
{
    const ZavConfiguration c = decodeZavConfiguration(kConfiguration);
    EXPECT_EQ(c.maxNumOptimizableVertices, 0x010203u);
    EXPECT_EQ(c.intervalLengthOptimizableVertices, 0x0405u);
    EXPECT_EQ(c.verbosity, 0x06u);
    // Bytes 6 and 7 are 01 90, so 400 counts of 0.01.
    EXPECT_EQ(c.sigmaBoundaryForOutliers, 4.0f);
    EXPECT_EQ(c.cameraPositionInput, 1u);
    EXPECT_EQ(c.gnssInput, 2u);
    EXPECT_EQ(c.mapInput, 3u);
    EXPECT_EQ(c.odometryInput, 4u);
    EXPECT_EQ(c.laneMarkingsInput, 5u);
    EXPECT_EQ(c.cameraOdometryInput, 6u);
    EXPECT_EQ(c.optimizationAlgorithm, 7u);
    EXPECT_EQ(c.numOptimizerIterations, 8u);
    EXPECT_EQ(c.globalPoseTimeAlignment, 9u);
    EXPECT_EQ(c.useMarginalization, 10u);
    // The two derived fields have no bytes of their own: 3 is camera position 1 plus GNSS 2, and
    // the 10 below is camera odometry 6 plus odometry 4.
    EXPECT_EQ(c.numAbsolutePoseSources, 3u);
    EXPECT_EQ(c.odometrySources, 10u);
}

TEST(ZavConfigurationRecord, WidestValuesWrappedSumsAndUnreadBytes)
{
    RawData raw(20, 0);
    // Three bytes of FF make 2^24 - 1 = 16777215, the largest value this field can carry.
    raw[0] = raw[1] = raw[2] = 0xFF;
    // 0x80 + 0x80 is 256, of which eight bits keep 0.
    raw[8] = raw[9] = 0x80;
    ZavConfiguration c = decodeZavConfiguration(raw);
    EXPECT_EQ(c.maxNumOptimizableVertices, 16777215u);
    EXPECT_EQ(c.numAbsolutePoseSources, 0u);

    raw[8] = raw[9] = 1;
    EXPECT_EQ(decodeZavConfiguration(raw).numAbsolutePoseSources, 2u);

    RawData other = kConfiguration;
    // Only bytes 16 and 17 differ from kConfiguration. No field is read from them, so both records
    // decode to equal configurations.
    other[16] = 0xFF;
    other[17] = 0x7F;
    EXPECT_EQ(tie(decodeZavConfiguration(other)), tie(decodeZavConfiguration(kConfiguration)));
}

// One case: a record of zeros with a single byte set, and the setup that has to come out of it.
struct SetupCase {
    const char* name;
    std::size_t byte;  // the one input byte set
    std::uint8_t value;
    SensorSetup expected;
};

class SensorSetupUpdate : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SensorSetupUpdate, RewritesTheEntriesOfTheInputs)
{
    RawData raw(20, 0);
    raw[GetParam().byte] = GetParam().value;
    // The default holds 1 in entries 0, 1, 7, 8 and 9, so the cases also show that an input byte
    // of 0 clears an entry that was on.
    SensorSetup setup = kDefaultSensorSetup;
    setup[3] = 7;  // an entry no configuration sets keeps what it holds
    updateSensorSetup(setup, decodeZavConfiguration(raw));
    SensorSetup expected = GetParam().expected;
    // The tables below are written for the plain default, so the marker 7 has to go into the
    // expectation too.
    expected[3] = 7;
    EXPECT_EQ(setup, expected);
}

// Entry 8 is 1 in each row because the default sets it and no configuration touches it. The first
// row shows that byte 8, the camera position, reaches no entry, and the odometry row that a 2 is
// copied as 2 and not reduced to 1.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SensorSetupUpdate,
    ::testing::Values(SetupCase{"CameraPositionOnly", 8, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
                      SetupCase{"Gnss", 9, 1, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
                      SetupCase{"Map", 10, 1, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
                      SetupCase{"OdometryKeepsItsByte", 11, 2, {0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
                      SetupCase{"LaneMarkings", 12, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
                      SetupCase{"CameraOdometrySetsBothCameraEntries", 13, 1, {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1}}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

// The index is hexadecimal as well: the eleventh byte is [a] and the seventeenth [10].
TEST(RawDataText, IndicesAndBytesInLowercaseHex)
{
    EXPECT_EQ(rawDataToString({}), "");
    // Each entry ends in a space, the last one included.
    EXPECT_EQ(rawDataToString({0x00, 0x64}), "[0]: 0x00 [1]: 0x64 ");
    RawData raw(20);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Gives a0 to b3, each with a letter in it, so that uppercase digits would be noticed.
        raw[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    EXPECT_EQ(rawDataToString(raw),
              "[0]: 0xa0 [1]: 0xa1 [2]: 0xa2 [3]: 0xa3 [4]: 0xa4 [5]: 0xa5 [6]: 0xa6 [7]: 0xa7 [8]: 0xa8 [9]: 0xa9 "
              "[a]: 0xaa [b]: 0xab [c]: 0xac [d]: 0xad [e]: 0xae [f]: 0xaf [10]: 0xb0 [11]: 0xb1 [12]: 0xb2 "
              "[13]: 0xb3 ");
}

// Captures the one record a log function writes and compares it piece by piece, as each streamed
// value arrives as an argument of its own.
class LogTexts : public ::testing::Test {
protected:
    std::vector<std::string> pieces() const
    {
        // EXPECT_EQ does not stop the function, so at(0) is what guards an empty list: it throws
        // and the test fails instead of reading past the end.
        const auto records = sink.records();
        EXPECT_EQ(records.size(), 1u);
        EXPECT_EQ(records.at(0).contextId, "DDDC");
        EXPECT_EQ(records.at(0).level, ara::log::LogLevel::kInfo);
        return records.at(0).arguments;
    }

    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kInfo};
    ara::log::Logger& logger = ara::log::CreateLogger("DDDC", "diagDataDistClientImpl class own context");
};

TEST_F(LogTexts, AntennaOffset)
{
    const RawData raw{0x00, 0x64, 0x00, 0xC8, 0x01, 0x2C, 0x00, 0x0A};
    logAntennaOffset(logger, raw, decodeAntennaOffset(raw));
    // The text lists x, y, z and then the axle distance, the reverse of the bytes in `raw`.
    EXPECT_EQ(pieces(), (std::vector<std::string>{"Got new adaptation values for the GNSS antenna offset.",
                                                  "\nRaw data is ", rawDataToString(raw),
                                                  "\nCalculated offsets:(x, y, z) = (", "0.1", "m,", "3", "m,", "2",
                                                  "m), axle distance = ", "1", "m"}));
}

// The record carries 5 for the lane markings, yet that value appears only in the raw data piece.
TEST_F(LogTexts, ZavConfigurationLeavesOutLaneMarkings)
{
    logZavConfiguration(logger, kConfiguration, decodeZavConfiguration(kConfiguration));
    // The input bytes 1, 2, 3, 4 and 6 all print as true, while the other bytes print as numbers.
    // 1029 is 4 * 256 + 5, and 66051 is 65536 + 2 * 256 + 3.
    EXPECT_EQ(pieces(), (std::vector<std::string>{"Got new adaptation values for ZAV configuration: ",
                                                  ", raw data =", rawDataToString(kConfiguration),
                                                  ", useMarginalization =", "true",
                                                  ", globalPoseTimeAlignment =", "9",
                                                  ", numAbsolutePoseSources = ", "3",
                                                  ", odometrySources = ", "10",
                                                  ", numOptimizerIterations = ", "8",
                                                  ", optimizationAlgorithm = ", "7",
                                                  ", cameraOdometryInput = ", "true",
                                                  ", odometryInput = ", "true",
                                                  ", mapInput = ", "true",
                                                  ", gnssInput = ", "true",
                                                  ", cameraPositionInput = ", "true",
                                                  ", sigmaBoundaryForOutliers = ", "4",
                                                  ", verbosity = ", "6",
                                                  ", intervalLengthOptimizableVertices = ", "1029",
                                                  ", maxNumOptimizableVertices = ", "66051"}));
}

}  // namespace
}  // namespace diagDataDistClient
