// What the GNSS client hands on from a positions sample: the record of the wanted kind completed
// from the other kind, its time stamp replaced by the current time, and the trace texts.
#include "xog/services/gnss/client/GnssTraceText.h"
#include "xog/services/gnss/client/gnssClientImpl.h"

#include "xog/services/common/tlv/TlvLayout.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gnssClient {
namespace {

using datatypes::DT_positions_struct;
using datatypes::DT_positionsQuality_struct;
using datatypes::PositionType;
using datatypes::ValueType;
using ara::log::LogLevel;
using ara::log::testing::CaptureSink;
using Record = DT_positions_struct;

constexpr ValueType kPhysical = ValueType::PhysicalValue;
constexpr ValueType kError = ValueType::Error;

// Compares every member that forEachMember lists for the record: two absent members are equal, an
// absent and a present one are not. Values are compared exactly, which works for floating-point
// members because the client copies them unchanged.
bool sameRecord(const Record& a, const Record& b)
{
    bool same = true;
    xog::services::common::tlv::forEachMember<Record>(
        [&](const auto& row, std::size_t) {
            const auto& x = a.*(row.pointer);
            const auto& y = b.*(row.pointer);
            // The presence check comes first, so the dereferences are reached only when both
            // members hold a value.
            same = same && x.has_value() == y.has_value() && (!x.has_value() || *x == *y);
        });
    return same;
}

/// A record of `type` (0: none) changed by `edit`.
Record rec(std::uint32_t type, const std::function<void(Record&)>& edit = {})
{
    Record r;
    // Type 0 leaves positionType absent instead of storing a zero, which is how a test gets a
    // record the client has to ignore.
    if (type != 0) {
        r.positionType = static_cast<PositionType>(type);
    }
    // Calling an empty std::function throws, and the default argument is an empty one.
    if (edit) {
        edit(r);
    }
    return r;
}

// With std::nullopt the value is set but its companion stays absent, a state that does not count
// as a measurement.
std::function<void(Record&)> lat(double value, std::optional<ValueType> companion)
{
    // Captures by copy, because the edit runs after this function has returned.
    return [=](Record& r) {
        r.latitude = value;
        if (companion) {
            r.latitudeValueType = *companion;
        }
    };
}

// Applies `a` and then `b`, so `b` decides when both change the same member.
std::function<void(Record&)> both(std::function<void(Record&)> a, std::function<void(Record&)> b)
{
    return [=](Record& r) {
        a(r);
        b(r);
    };
}

const auto lon11 = [](Record& r) {
    r.longitude = 11.0;
    r.longitudeValueType = kPhysical;
};
const auto counter7 = [](Record& r) { r.messageCounter = 7u; };

// One row of the table test: the parameters, the sample passed in, and the record that the
// positions consumer should get.
struct ProcessCase {
    const char* name;
    bool useGnssDr;
    std::vector<Record> sample;
    std::optional<Record> handedOn;  // none: nothing reaches the consumer
};

// Type 1 is GNSS, 2 is GNSS-DR and 3 is neither. In the case with types 1, 3, 2 the type 3 record
// replaces type 1 as the other record, so the longitude from type 1 is lost and only the latitude
// 48.0 is filled in. In the case with two records of type 2, the second replaces the first
// completely, so the result has the counter but no latitude.
std::vector<ProcessCase> processCases()
{
    return {
        {"GNSS-DR chosen and completed from GNSS", true, {rec(1, both(lat(48.0, kPhysical), lon11)), rec(2, lon11)},
         rec(2, both(lat(48.0, kPhysical), lon11))},
        {"only GNSS records while GNSS-DR is wanted", true, {rec(1, lat(48.0, kPhysical)), rec(1)}, std::nullopt},
        {"types 2 and 3 while GNSS is wanted", false, {rec(2), rec(3)}, std::nullopt},
        {"GNSS completed from type 3", false, {rec(1), rec(3, lat(48.0, kPhysical))}, rec(1, lat(48.0, kPhysical))},
        {"types 1, 3, 2: completed from type 3 only", true,
         {rec(1, lon11), rec(3, lat(48.0, kPhysical)), rec(2)}, rec(2, lat(48.0, kPhysical))},
        {"the last chosen record wins whole", true, {rec(2, lat(48.0, kPhysical)), rec(2, counter7)}, rec(2, counter7)},
        {"chosen Error value replaced by the other's measurement", true,
         {rec(2, lat(1.0, kError)), rec(1, lat(48.0, kPhysical))}, rec(2, lat(48.0, kPhysical))},
        {"chosen measurement never overwritten", true, {rec(2, lat(1.0, kPhysical)), rec(1, lat(48.0, kPhysical))},
         rec(2, lat(1.0, kPhysical))},
        {"other value without companion not taken", true, {rec(2, lat(1.0, kError)), rec(1, lat(48.0, std::nullopt))},
         rec(2, lat(1.0, kError))},
        {"other value with companion 7 not taken", true, {rec(2), rec(1, lat(48.0, static_cast<ValueType>(7)))},
         rec(2)},
        {"message counter taken from the other record", true, {rec(2), rec(1, counter7)}, rec(2, counter7)},
        {"records without positionType are ignored", true, {rec(0, lat(48.0, kPhysical)), rec(2)}, rec(2)},
        {"empty sample", true, {}, std::nullopt},
    };
}

// Calls processPositions directly and never init, so no service or runtime is needed. The consumer
// runs inside that call on the test's own thread, and handedOn needs no lock.
class GnssProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The other two consumers stay empty, which does no harm because nothing is subscribed.
        GnssCallbacks callbacks;
        callbacks.positions = [this](const Record& r) { handedOn.push_back(r); };
        client.setCallbacks(std::move(callbacks));
    }

    // In nanoseconds: 1700000000 s and 123456000 ns. The client reads it as 1700000000123456 us,
    // so the part below the second comes through without loss.
    ara::time::testing::ManualTime clock{1700000000123456000};
    gnssClientImpl client;
    std::vector<Record> handedOn;
};

TEST_F(GnssProcessTest, ChoosesAndCompletesTheWantedRecord)
{
    for (const auto& c : processCases()) {
        SCOPED_TRACE(c.name);
        // The cases share one client and one list, so results of the previous case have to go
        // first.
        handedOn.clear();
        // Replacing time stamps is off; otherwise each result would carry the clock's time and
        // differ from the expected record.
        client.setParameters(false, false, c.useGnssDr);
        client.processPositions(c.sample);
        if (!c.handedOn) {
            EXPECT_TRUE(handedOn.empty());
            continue;
        }
        // Has to be an ASSERT, since the next line reads element 0.
        ASSERT_EQ(handedOn.size(), 1u);
        EXPECT_TRUE(sameRecord(handedOn[0], *c.handedOn));
    }
}

TEST_F(GnssProcessTest, ReplacesTheTimeStampWithTheCurrentTime)
{
    const CaptureSink sink;
    client.setParameters(false, true, false);
    // The seconds are present but marked Error, the nanoseconds are absent and the latitude has no
    // companion, so each of these states meets the replacement.
    client.processPositions({rec(1, [](Record& r) {
        r.preciseLocalTimeSeconds = 5u;
        r.preciseLocalTimeSecondsValueType = kError;
        r.latitude = 48.0;
    })});
    ASSERT_EQ(handedOn.size(), 1u);
    const Record& r = handedOn[0];
    // Both members get the clock's time although only the seconds were present before.
    EXPECT_EQ(r.preciseLocalTimeSeconds, 1700000000u);
    EXPECT_EQ(r.preciseLocalTimeNanoseconds, 123456000u);
    EXPECT_EQ(r.preciseLocalTimeSecondsValueType, kPhysical);
    EXPECT_EQ(r.preciseLocalTimeNanosecondsValueType, kPhysical);
    EXPECT_EQ(r.latitude, 48.0);
    // Replacing the stamp changes the four time members only, so the latitude does not gain a
    // companion.
    EXPECT_FALSE(r.latitudeValueType.has_value());

    const auto records = sink.records();
    ASSERT_EQ(records.size(), 1u);  // the per-record trace is off
    // The replacement message goes through the free LogInfo and not through the client's own
    // logger, hence the default context.
    EXPECT_EQ(records[0].contextId, ara::log::kDefaultContextId);
    EXPECT_EQ(records[0].level, LogLevel::kInfo);
    // Each streamed item is one argument. The original seconds appear as "5" and the absent
    // nanoseconds as "missing", which shows that the message was written before the stamp was
    // changed.
    EXPECT_EQ(records[0].arguments,
              (std::vector<std::string>{"REPLACING", "GNSS", "POSITION TIMESTAMP, original seconds ", "5",
                                        ", nanoseconds ", "missing", "new timestamp for this sample: seconds ",
                                        "1700000000", ", nanoseconds ", "123456000"}));
}

// GNSS-DR is wanted but the sample holds a type 1 record and one without type. Nothing is handed
// on, yet both are traced, because tracing comes before the choice.
TEST_F(GnssProcessTest, TracesEveryRecordOnItsOwnContext)
{
    const CaptureSink sink;
    client.setParameters(true, false, true);
    client.processPositions({rec(1), rec(0)});
    EXPECT_TRUE(handedOn.empty());
    const auto texts = sink.texts(gnssClientImpl::kContextId);
    ASSERT_EQ(texts.size(), 2u);
    // rfind with position 0 looks only at the start of the text, so the check means "begins with".
    EXPECT_EQ(texts[1].rfind("###### position from gnss: position type value is not set", 0), 0u);
    // No stamp is replaced here, so the default context stays empty.
    EXPECT_TRUE(sink.texts(ara::log::kDefaultContextId).empty());
}

// The trace switch is on but the log level is above info. The record is still handed on, so
// delivery does not depend on the level.
TEST_F(GnssProcessTest, TraceTextIsNotBuiltWhenInfoIsOff)
{
    const CaptureSink sink(LogLevel::kWarn);
    client.setParameters(true, false, true);
    client.processPositions({rec(2)});
    EXPECT_EQ(handedOn.size(), 1u);
    EXPECT_TRUE(sink.records().empty());
}

// Without a time stamp there is no age part, so the arrival time of 0 leaves no mark in the text.
// Position type and messageCounter have no companion and so no valueType suffix.
TEST(GnssTraceText, PositionWithOnlyItsType)
{
    EXPECT_EQ(positionText(rec(1), 0),
              "###### position from gnss: position type=1, messageCounter value is not set"
              ", LAT value is not set (valueType is not set), LON value is not set (valueType is not set)"
              ", altitudeWGS84 value is not set (valueType is not set)"
              ", altitudeMeanSeaLevel value is not set (valueType is not set)"
              ", yawAngle value is not set (valueType is not set), speed2D value is not set (valueType is not set)"
              ", preciseLocalTimeSeconds value is not set (valueType is not set)"
              ", preciseLocalTimeNanoseconds value is not set (valueType is not set)");
}

TEST(GnssTraceText, PositionValuesAndAge)
{
    const Record r = rec(2, [](Record& p) {
        p.messageCounter = 42u;
        // Has more digits than the trace shows; the text ends at 48.12345678901234, which is 16
        // digits.
        p.latitude = 48.123456789012341;
        p.latitudeValueType = kPhysical;
        // A companion without its value, with a number that has no name of its own, so the text
        // says "unknown".
        p.longitudeValueType = static_cast<ValueType>(7);
        // 512.5, 470.25 and 0.5 are exact in binary, so widening the float to double adds no stray
        // digits.
        p.altitudeWGS84 = 512.5f;
        p.altitudeMeanSeaLevel = 470.25f;
        p.altitudeMeanSeaLevelValueType = ValueType::LogicalValue;
        p.yawAngle = 0.5f;
        p.yawAngleValueType = ValueType::Init;
        p.preciseLocalTimeSeconds = 10u;
        // 2500999 ns are 2500 us and 999 ns. Together with the 10 s this gives a sampleTime of
        // 10002500, not rounded up to 10002501.
        p.preciseLocalTimeNanoseconds = 2500999u;
    });
    const std::string values =
        "###### position from gnss: position type=2, messageCounter=42"
        ", LAT=48.12345678901234 (valueType is PhysicalValue), LON value is not set (valueType is unknown)"
        ", altitudeWGS84=512.5 (valueType is not set), altitudeMeanSeaLevel=470.25 (valueType is LogicalValue)"
        " yawAngle=0.5 (valueType is Init), speed2D value is not set (valueType is not set)"
        ", preciseLocalTimeSeconds=10 (valueType is not set), preciseLocalTimeNanoseconds=2500999 (valueType is not set)";
    // The arrival is before the sample: 10002500 - 10000000 = 2500 us into the future.
    EXPECT_EQ(positionText(r, 10000000),
              values + ", sample is 2500 us into the future compared to PLT, sampleTime = 10002500 arrivalTime = 10000000");
    // The arrival is after the sample: 10002600 - 10002500 = 100 us old.
    EXPECT_EQ(positionText(r, 10002600),
              values + ", sample is 100 us old at arrival compared to PLT, sampleTime = 10002500 arrivalTime = 10002600");
}

// Mixes present, absent and companion-only members, so the comparison of the full text fixes the
// order of the rows as well as each form a row can take.
TEST(GnssTraceText, PositionsQualityInMemberOrder)
{
    DT_positionsQuality_struct q;
    q.positionType = PositionType::Gnss;
    q.gDOP = 1.5f;
    q.gDOPValueType = kPhysical;
    // Only the companion is set, so the text reports the value as not set and still names Error.
    q.vDOPValueType = kError;
    // A bool printed in decimal format, so true appears as 1.
    q.isActivatedAssistedGNSS = true;
    q.statusFixType = 3u;
    q.satsInView = 12u;
    q.satsInViewValueType = kPhysical;
    q.qualityValue16 = 99u;  // not printed
    q.statusGNSSAntenna = 1u;
    EXPECT_EQ(positionsQualityText(q),
              "###### positions quality from gnss: positionType=1, gDOP=1.5 (valueType is PhysicalValue)"
              ", hDOP value is not set (valueType is not set), pDOP value is not set (valueType is not set)"
              ", vDOP value is not set (valueType is Error), isActivatedAssistedGNSS=1"
              ", statusReceiverMode value is not set, statusFixType=3"
              ", updateRateGNSS value is not set (valueType is not set), satsInView=12 (valueType is PhysicalValue)"
              ", satsInUse value is not set (valueType is not set), satsTracked value is not set (valueType is not set)"
              ", statusGNSSAntenna=1");
}

}  // namespace
}  // namespace gnssClient
