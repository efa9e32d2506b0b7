// The map-matched position record: the examples byte for byte, clamping, missing members, the
// time offset and the 0x14A0 record after the default setup.
#include "DiagnosisFixture.h"

#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include <limits>

using pos::timeutils::timeutils;

namespace diagnosis_test {

namespace {

using xog::services::positioning::datatypes::DT_posMapInfo_struct;
using xog::services::positioning::datatypes::DT_positions_struct;
using xog::services::positioning::datatypes::RoadStatus;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const MmPositionRecord& record) { return Bytes(record.begin(), record.end()); }

Bytes slice(const MmPositionRecord& record, std::size_t at, std::size_t n)
{
    return Bytes(record.begin() + static_cast<std::ptrdiff_t>(at), record.begin() + static_cast<std::ptrdiff_t>(at + n));
}

DT_positions_struct berlin()
{
    DT_positions_struct p;
    p.latitude = 52.5;
    p.longitude = 13.25;
    p.altitudeWGS84 = 34.5f;
    p.horizontalAccuracy = 1.5f;
    p.preciseLocalTimeSeconds = 1615811696u;
    p.preciseLocalTimeNanoseconds = 789000000u;
    return p;
}

DT_posMapInfo_struct matched(std::uint32_t state)
{
    DT_posMapInfo_struct m;
    m.roadStatus = RoadStatus{state};
    return m;
}

}  // namespace

using MmPosition = DiagnosisFixture;

TEST_F(MmPosition, TheFullRecordAndTheRecordOfMissingMembersAreTheExamplesByteForByte)
{
    EXPECT_EQ(bytes(encodeMmPosition(berlin(), matched(1))),
              (Bytes{0x80, 0xBE, 0x5D, 0x51, 0x03, 0x20, 0x9C, 0x2F, 0x73, 0x00, 0xCA, 0xD0, 0x00, 0x01, 0x98, 0x3A,
                     0x00, 0x04, 0x03, 0x0F, 0x0C, 0x22, 0x38, 0x15, 0x03}));
    EXPECT_EQ(bytes(encodeMmPosition(DT_positions_struct{}, DT_posMapInfo_struct{})),
              (Bytes{0x00, 0x1A, 0x71, 0x18, 0x02, 0x00, 0xD2, 0x49, 0x6B, 0x00, 0x50, 0xC3, 0x00, 0x02, 0x00, 0x00,
                     0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(MmPosition, ValuesBeyondTheBoundsAreClampedAndNotANumberCountsAsMissing)
{
    struct Case {
        const char* name;
        double latitude, longitude;
        float altitude, accuracy;
        Bytes expected;  // bytes 0 to 16
    };
    const Case cases[] = {
        {"above", 95, 200, 12000.0f, 300.0f,
         {0x00, 0x34, 0xE2, 0x30, 0x04, 0x00, 0xA4, 0x93, 0xD6, 0x00, 0xFA, 0xFF, 0x0F, 0x02, 0xA0, 0x25, 0x26}},
        {"below", -91, -181, -600.0f, -1.0f, Bytes(13, 0x00)},
        {"nan", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
         {0x00, 0x1A, 0x71, 0x18, 0x02, 0x00, 0xD2, 0x49, 0x6B, 0x00, 0x50, 0xC3, 0x00, 0x02, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        DT_positions_struct p;
        p.latitude = c.latitude;
        p.longitude = c.longitude;
        p.altitudeWGS84 = c.altitude;
        p.horizontalAccuracy = c.accuracy;
        const auto record = encodeMmPosition(p, matched(2));
        Bytes expected = c.expected;
        if (expected.size() == 13) {
            expected.insert(expected.end(), {0x02, 0x00, 0x00, 0x00});
        }
        EXPECT_EQ(slice(record, 0, 17), expected) << c.name;
    }
}

TEST_F(MmPosition, TheTimeNeedsBothMembersAndTheOffsetShiftsTheWholeMicroseconds)
{
    auto secondsOnly = berlin();
    secondsOnly.preciseLocalTimeNanoseconds.reset();
    EXPECT_EQ(slice(encodeMmPosition(secondsOnly, matched(1)), 17, 8), Bytes(8, 0));
    EXPECT_EQ(encodeMmPosition(berlin(), DT_posMapInfo_struct{})[13], 2);

    timeutils::getInstance()->setOffset(2000000);
    EXPECT_EQ(slice(encodeMmPosition(berlin(), matched(1)), 17, 8),
              (Bytes{0x04, 0x03, 0x0F, 0x0C, 0x22, 0x3A, 0x15, 0x03}));  // :58, still 789 ms

    DT_positions_struct p;  // 1700000000.123456789 s + 1.5 s: 22:13:21 and 623 ms
    p.preciseLocalTimeSeconds = 1700000000u;
    p.preciseLocalTimeNanoseconds = 123456789u;
    timeutils::getInstance()->setOffset(1500000);
    const auto record = encodeMmPosition(p, matched(1));
    EXPECT_EQ(slice(record, 20, 3), (Bytes{22, 13, 21}));
    EXPECT_EQ(record[23] | (record[24] << 8), 623);
    timeutils::getInstance()->setOffset(0);
}

TEST_F(MmPosition, SetMmPositionStoresTheRecordWholeAndRefreshesTheMapMatchedOutput)
{
    service.init(5000);
    service.setMmPosition(berlin(), matched(1));
    EXPECT_EQ(service.getMmPosition(), encodeMmPosition(berlin(), matched(1)));
    EXPECT_EQ(service.getLastRefresh(kPosOutputMapMatched), kStartUs);
}

}  // namespace diagnosis_test
