/*
 * Checks that the record ring overwrites, empties and keeps order, alone and with three producers
 * against a concurrent consumer, and that the age ring's two statistics hold at their edge cases.
 * The time stamp serves as a record's identity, so order can be read back from what is taken.
 */
#include "rings/SampleAgeRing.h"
#include "rings/SampleRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using pos::egodata::TEgoData;
using pos::egodata::zeroEgoData;

namespace {

TEgoData stamped(std::int64_t t)
{
    TEgoData r = zeroEgoData();
    r.timeStamp = t;
    return r;
}

/// The packed record's stamp, read by value.
std::int64_t stampOf(const TEgoData& r) { return r.timeStamp; }

TEST(SampleRing, FiftyOneRecordsKeepTheNewestFiftyOldestFirst)
{
    SampleRing ring;
    for (std::int64_t t = 1; t <= 51; ++t) {
        ring.push(stamped(t));
    }
    EXPECT_EQ(ring.size(), 50u);
    const SampleBuffer taken = ring.takeAll();
    ASSERT_EQ(taken.size(), 50u);
    EXPECT_EQ(stampOf(taken.front()), 2);
    EXPECT_EQ(stampOf(taken.back()), 51);
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_TRUE(ring.takeAll().empty());
}

TEST(SampleRing, TakeAllOfAnEmptyRingLeavesItUsable)
{
    SampleRing ring;
    const SampleBuffer none = ring.takeAll();
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.capacity(), kSampleRingCapacity);
    // This push lands in the buffer that the first take swapped in, so it shows that the
    // replacement can hold records.
    ring.push(stamped(7));
    const SampleBuffer one = ring.takeAll();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(stampOf(one.front()), 7);
}

// Three input handlers push while the pose-graph thread takes: nothing is lost beyond the ring's
// overwrites, each producer's records come out in order, and the ring works on afterwards.
TEST(SampleRing, ThreeProducersAgainstTakeAll)
{
    SampleRing ring;
    constexpr std::int64_t kPerProducer = 2000;
    std::atomic<int> running{3};
    std::vector<std::thread> producers;
    for (std::int64_t p = 0; p < 3; ++p) {
        producers.emplace_back([&ring, &running, p] {
            for (std::int64_t i = 0; i < kPerProducer; ++i) {
                // The stamp encodes producer and index: 2000005 is record 5 of producer 2. This
                // decodes only while kPerProducer stays at or below 1000000.
                ring.push(stamped(p * 1000000 + i));
            }
            --running;
        });
    }
    // Starting at -1 lets index 0 pass the strictly-greater check.
    std::vector<std::int64_t> last(3, -1);
    std::size_t taken = 0;
    auto drain = [&] {
        for (const TEgoData& r : ring.takeAll()) {
            const std::int64_t t = stampOf(r);
            const auto p = static_cast<std::size_t>(t / 1000000);
            EXPECT_GT(t % 1000000, last[p]);
            last[p] = t % 1000000;
            ++taken;
        }
    };
    while (running.load() > 0) {
        drain();
    }
    for (auto& t : producers) {
        t.join();
    }
    // Records pushed after the loop's last take are still in the ring; with the producers joined,
    // this take gets them.
    drain();
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, 3u * kPerProducer);
    // Index 2000 is one past producer 2's last, 1999, so it passes the order check in drain.
    ring.push(stamped(2 * 1000000 + kPerProducer));
    drain();
    EXPECT_EQ(last[2], kPerProducer);
}

TEST(SampleAgeRing, FrequencyAndMeanAge)
{
    struct Case {
        std::vector<std::int64_t> sampleTimes;
        double frequency;
    };
    const Case cases[] = {
        {{0, 100000, 200000}, 10.0},
        {{5000}, 0.0},
        {{}, 0.0},
        {{200000, 100000}, 0.0},  // backwards
        {{100000, 100000}, 0.0},  // no positive interval
    };
    for (const Case& c : cases) {
        SampleAgeRing ring;
        for (const auto t : c.sampleTimes) {
            ring.record(t, t + 20000);
        }
        EXPECT_DOUBLE_EQ(ring.sourceFrequency(), c.frequency);
        EXPECT_EQ(ring.meanAge(), c.sampleTimes.empty() ? 0 : 20000);
    }
}

TEST(SampleAgeRing, TenNewestArrivalsAndAgesSummedWithoutWrapping)
{
    SampleAgeRing ring;
    for (std::int64_t i = 0; i < 12; ++i) {
        // Twelve records in ten places leave i = 2 to 11: nine intervals over 9000000 µs give 1
        // per second. The ten ages sum to 3000000000, more than a signed 32-bit integer holds.
        ring.record(i * 1000000, i * 1000000 + 300000000);  // 300 s old each
    }
    EXPECT_EQ(ring.meanAge(), 300000000);
    EXPECT_DOUBLE_EQ(ring.sourceFrequency(), 1.0);
}

}  // namespace
