/*
 * Tests the data that passes through a positioning cycle: candidates from the engine, the store
 * that ranks them, the sensor values gathered from messages, and the result object that owns both.
 * Candidates are built from plain engine records, so conversions and limits can be checked with
 * exact numbers. Sensor messages are folded one after another into the same object, where an
 * earlier message can decide how a later one is treated. Copies are checked for independence by
 * changing or comparing the originals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veskcore/positioning/Error.h"
#include "vesktools/CandidateStore.h"
#include "vesktools/PositioningData.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpspeedp.h"

namespace vesktools {
namespace {

using veskcore::Candidate;

Candidate candidate(veskcore::Sint32 probability, veskcore::Sint32 kind = 2)
{
    VPCandidate engine;
    engine.Probability = probability;
    engine.travelValue = kind;
    return Candidate(engine);
}

// The indexes are always in range here, so no error object is passed.
std::vector<veskcore::Sint32> probabilities(CandidateStore& store)
{
    std::vector<veskcore::Sint32> out;
    for (veskcore::Sint32 i = 0; i < store.size(); ++i) {
        out.push_back(store.getCandidate(i, nullptr)->getProbability());
    }
    return out;
}

TEST(CandidateStoreTest, ProbabilitiesBecomeSharesOfTheBest)
{
    struct Case {
        std::vector<std::pair<veskcore::Sint32, veskcore::Sint32>> candidates;  // probability, kind
        std::vector<veskcore::Sint32> expected;
    };
    // Shares are percentages of the first candidate: 10 of 40 is 25. A later candidate of kind 3
    // gets 101 on top, so 4 of 40 is 10 and becomes 111. For 2 of 300 the whole-number share is 0,
    // which turns into -101.
    const Case cases[] = {
        {{{40, 2}, {10, 2}}, {100, 25}},
        {{{40, 2}, {10, 2}, {4, 3}}, {100, 25, 111}},
        {{{40, 3}, {10, 2}}, {100, 25}},          // the best keeps its share whatever its kind
        {{{-101, 2}, {10, 3}}, {-101, 10}},       // an invalid best changes nothing
        {{{300, 2}, {2, 2}}, {100, -101}},        // a share of 0 marks the candidate invalid
    };
    for (const Case& c : cases) {
        CandidateStore store;
        for (const auto& [probability, kind] : c.candidates) {
            store.add(candidate(probability, kind));
        }
        store.normalizeProbabilities();
        EXPECT_EQ(probabilities(store), c.expected);
    }
}

TEST(CandidateStoreTest, LookupsAndCopies)
{
    CandidateStore store;
    EXPECT_EQ(store.getFirst(), nullptr);
    store.add(candidate(50));
    store.add(candidate(20));
    veskcore::Error error;
    // Two candidates have the indexes 0 and 1, so 2 gives a null pointer and error code 40.
    EXPECT_EQ(store.getCandidate(2, &error), nullptr);
    EXPECT_EQ(error.getCode(), 40);
    veskcore::Error fine;
    ASSERT_NE(store.getCandidate(1, &fine), nullptr);
    EXPECT_TRUE(fine.isOk());
    EXPECT_FALSE(store.hasSelection());
    store.setSelectedIndex(1);
    EXPECT_EQ(store.getSelected()->getProbability(), 20);
    // An index beyond the end is not refused when it is set; the lookup then gives a null pointer.
    store.setSelectedIndex(5);
    EXPECT_EQ(store.getSelected(), nullptr);
    store.setCandidateConfidence(77);
    store.setSetPositionCount(3);

    CandidateStore copy(store);
    store.getFirst()->setProbability(1);
    EXPECT_EQ(copy.getFirst()->getProbability(), 50);  // deep
    EXPECT_EQ(copy.getCandidateConfidence(), 77);
    EXPECT_EQ(copy.getSetPositionCount(), 3);
    CandidateStore assigned;
    assigned.add(candidate(9));
    // Assignment replaces the candidate already held, so the size is 2 and not 3.
    assigned = copy;
    EXPECT_EQ(assigned.size(), 2);
    const CandidateStore& itself = assigned;
    // Assigning a store to itself must not empty it.
    assigned = itself;
    EXPECT_EQ(assigned.size(), 2);
    store.clear();
    EXPECT_EQ(store.size(), 0);
}

TEST(CandidateTest, EngineRecordAndConversions)
{
    VPCandidate engine;
    engine.position[0] = 120000000;  // 12 degrees east, 1e-7 degree
    engine.position[1] = -480000000;
    // A probability of 0 from the engine is stored as the invalid value.
    engine.Probability = 0;
    engine.HeadingFromFL = 90500;
    engine.HeadingFromSegment = 45250;
    // Longer than the link on purpose: 1500 is cut to the length of 1000.
    engine.DistFromLeftNode = 1500;
    engine.segmentLength = 1000;
    engine.segmentFlagA = 0;
    engine.state = 1;
    const Candidate c(engine);
    EXPECT_EQ(c.getProbability(), Candidate::kInvalidProbability);
    EXPECT_TRUE(c.isOnRoad());
    EXPECT_DOUBLE_EQ(c.getHeadingDegrees(), 90.5);
    EXPECT_DOUBLE_EQ(c.getSegmentHeadingDegrees(), 45.25);
    // x 1193046471 / 1000000000, truncated toward zero
    EXPECT_EQ(c.getGeoPosition().getLongitude(), 143165576);
    EXPECT_EQ(c.getGeoPosition().getLatitude(), -572662306);
    // the distance is limited to the link; the flag clear: from the start means from the far end
    EXPECT_EQ(c.getDistanceOnLink(false), 1000);
    EXPECT_EQ(c.getDistanceOnLink(true), 0);
    // A negative distance is raised to 0. With the flag set it counts from the start, so the other
    // direction gives 1000 - 0 = 1000.
    engine.DistFromLeftNode = -5;
    engine.segmentFlagA = 1;
    EXPECT_EQ(Candidate(engine).getDistanceOnLink(true), 0);
    EXPECT_EQ(Candidate(engine).getDistanceOnLink(false), 1000);
}

TEST(CandidateTest, EqualityAndReset)
{
    Candidate a = candidate(40);
    Candidate b = candidate(40);
    b.setTimeStamp(99);  // not compared
    EXPECT_EQ(a, b);
    b.setFlag(1, 1);
    EXPECT_NE(a, b);
    // Takes the flag back so that the next difference comes from the probability alone.
    b.setFlag(1, 0);
    b.setProbability(41);
    EXPECT_NE(a, b);
    b.reset();
    EXPECT_EQ(b.getProbability(), Candidate::kInvalidProbability);
    EXPECT_EQ(b.getTimeStamp(), 0);
    EXPECT_FALSE(b.getLinkId().isValid());
}

TEST(PositioningSensorDataTest, MessagesFoldIntoTheCycle)
{
    PositioningSensorData data;
    GPSPositionMsg position;
    position.m_msg.i32Latitude = 4800000;
    position.m_msg.i32Longitude = 1100000;
    position.m_msg.i32Altitude = 512;
    position.m_msg.ui32TowMillis = 345000;
    data.update(position);
    // The message holds 1e-5 degree and the data 1e-7, hence the factor of 100.
    EXPECT_EQ(data.getLatitude(), 480000000);
    EXPECT_EQ(data.getLongitude(), 110000000);
    EXPECT_EQ(data.getGNSSTime(), 345000);
    EXPECT_EQ(data.getAltitude(), PositioningSensorData::kNoAltitude);  // no 3-D fix yet

    GPSDOPMsg dop;
    dop.m_msg.ui32FixType = 0x10003;  // unusable
    dop.m_msg.aui16Dop[1] = 12;
    dop.m_msg.ui8Value = 7;
    data.update(dop);
    EXPECT_EQ(data.getFixType(), 0);
    EXPECT_EQ(data.getHDOP(), 12);
    EXPECT_EQ(data.getNumSatellites(), 7);
    // The low digits of the fix type were 3, but the word as a whole counted as no fix, so the
    // altitude is still not taken.
    data.update(position);
    EXPECT_EQ(data.getAltitude(), PositioningSensorData::kNoAltitude);
    dop.m_msg.ui32FixType = 3;
    data.update(dop);
    // The altitude is judged when a position arrives, by the fix type known at that time, so the
    // position has to be sent again after the DOP message.
    data.update(position);
    EXPECT_EQ(data.getAltitude(), 512);

    AngVelMsg angVel;
    angVel.m_msg.ui32Value = 10;
    data.update(angVel);
    angVel.m_msg.ui32Value = 20;
    data.update(angVel);
    SpeedPulseMsg pulses;
    pulses.m_msg.i32Pulses = 5;
    data.update(pulses);
    ReverseMsg reverse;
    reverse.m_msg.ui8Reverse = 4;
    data.update(reverse);
    GPSVelocityMsg velocity;
    velocity.m_msg.ai32Velocity[3] = 1500;
    velocity.m_msg.ai32Velocity[4] = 9000;
    data.update(velocity);
    GPSTimeMsg time;  // another type changes nothing
    data.update(time);
    // Values of one cycle are averaged: (10 + 20) / 2 = 15, and a single pulse value is its own
    // mean.
    EXPECT_DOUBLE_EQ(data.getMeanAngularVelocity(), 15.0);
    EXPECT_DOUBLE_EQ(data.getMeanSpeedPulses(), 5.0);
    EXPECT_TRUE(data.isReverse());
    EXPECT_EQ(data.toString(), L"num satellites = 7, HDOP = 12, sp val = 5.0, gyro val = 15.0, rev = 1 ");

    // Starts the next cycle. Sums and counts go back to zero, and a mean over no values reads as
    // 0.0.
    data.resetAfterCopy();
    EXPECT_EQ(data.getLatitude(), -1);
    EXPECT_EQ(data.getAltitude(), PositioningSensorData::kNoAltitude);
    EXPECT_EQ(data.getAngularVelocityCount(), 0);
    EXPECT_DOUBLE_EQ(data.getMeanSpeedPulses(), 0.0);
    EXPECT_EQ(data.getVelocityB(), 0);
    EXPECT_EQ(data.getVelocityA(), 1500);  // kept
    EXPECT_TRUE(data.isReverse());         // kept
}

TEST(PositioningDataTest, GnssSummaryWord)
{
    PositioningData data;
    data.setGNSSSystems(0x1F);
    data.setGNSSValue3(5);
    data.setGNSSCounts(5, 3, 2);
    EXPECT_EQ(data.getGNSSCount(0), 5);
    EXPECT_EQ(data.getGNSSCount(2), 2);
    // The counts must not increase from first to last; 5 after 3 breaks that, and all three are
    // cleared.
    data.setGNSSCounts(3, 5, 2);
    EXPECT_EQ(data.getGNSSSummary() & 0xFFFFFFu, 0u);
    EXPECT_EQ(data.getGNSSSystems(), 0x1F);  // the top byte is kept
    EXPECT_EQ(data.getGNSSValue3(), 5);
    data.setGNSSCounts(0x10, 0x05, 0xF0);  // 16 >= 5 >= -16 as signed bytes
    EXPECT_EQ(data.getGNSSCount(2), 0xF0);

    // Bits 0 and 2 are set, which gives the two names; with no bit set the text is UNK.
    data.setGNSSSystems(0x05);
    EXPECT_EQ(data.getGNSSSystemsText(), "GPS GLO ");
    EXPECT_EQ(data.getGNSSValue3(), 5);
    data.setGNSSSystems(0);
    EXPECT_EQ(data.getGNSSSystemsText(), "UNK ");
}

TEST(PositioningDataTest, OwnershipAndDeepCopies)
{
    PositioningData data;
    EXPECT_EQ(data.getAltitude(), PositioningData::kNoAltitude);
    EXPECT_EQ(data.getStatus(), 5);
    EXPECT_EQ(data.getDistPerPulse(), -1);
    EXPECT_FALSE(data.hasSensorData());
    EXPECT_FALSE(data.hasCandidates());

    auto* store = new CandidateStore();
    // The data takes over the store and sets the caller's pointer to null, so the caller must not
    // delete it.
    data.setCandidates(store);
    EXPECT_EQ(store, nullptr);
    EXPECT_FALSE(data.hasCandidates());  // an empty store
    data.getCandidates()->add(candidate(30));
    EXPECT_TRUE(data.hasCandidates());
    auto* sensor = new PositioningSensorData();
    data.setSensorData(sensor);
    EXPECT_TRUE(data.hasSensorData());
    DRData dr;
    dr.latitude = 4800000;
    data.setDRData(dr);
    data.setAltitude(300);

    PositioningData copy(data);
    // The copy has its own store and sensor data, so each object can free what it owns.
    EXPECT_NE(copy.getCandidates(), data.getCandidates());
    EXPECT_EQ(copy.getCandidates()->getFirst()->getProbability(), 30);
    EXPECT_NE(copy.getSensorData(), data.getSensorData());
    EXPECT_EQ(copy.getAltitude(), 300);
    EXPECT_EQ(copy.getDRData().latitude, 0);  // blocks start afresh
    EXPECT_EQ(copy.getDRData().source, 1);
    EXPECT_EQ(copy.getSensorStatus().wheels[3].state, 2);

    PositioningData assigned;
    assigned = data;
    EXPECT_TRUE(assigned.hasCandidates());
    const PositioningData& itself = assigned;
    // Self-assignment must not free the candidates before they are copied.
    assigned = itself;
    EXPECT_TRUE(assigned.hasCandidates());
}

}  // namespace
}  // namespace vesktools
