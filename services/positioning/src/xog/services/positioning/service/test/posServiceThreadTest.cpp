/*
 * Drives the service from three threads at once, each making 200 calls of its own kind, then
 * checks what the subscriber received. Values from updatePositions and sendDR come back in one
 * list, so the checks tell them apart by record types, {2, 4} or {1}, and follow a separate
 * counter for each; map info has its own list. Order is checked only within one caller's values,
 * because the threads interleave freely.
 */
#include "ServiceFixture.h"

#include <thread>

namespace positioning_test {
namespace {

using namespace xog::services::positioning::datatypes;

constexpr std::uint32_t kRounds = 200;

// The SDK's publisher, the GNSS strand and the pose-graph thread call in at once: every value a
// subscriber receives is whole, and each caller's values arrive in the order they were given.
TEST_F(ServiceFixture, ThreeCallersPublishWholeValuesInOrder)
{
    service->setSdkPositioningEnabled(true);
    offerAndSubscribe();
    std::thread mapMatched([this] {
        for (std::uint32_t i = 0; i < kRounds; ++i) {
            service->updatePositions({record(2, i), record(4, i)});
        }
    });
    std::thread mapInfo([this] {
        for (std::uint32_t i = 0; i < kRounds; ++i) {
            DT_posMapInfo_struct m;
            m.mapInfoValue2 = i;
            service->updateMapInfo({m});
        }
    });
    std::thread deadReckoned([this] {
        for (std::uint32_t i = 0; i < kRounds; ++i) {
            DT_positions_struct d = record(1, i);
            d.preciseLocalTimeSeconds = 1u;
            d.preciseLocalTimeNanoseconds = 0u;
            service->sendDR(d);
        }
    });
    // The totals below count every round, so all three callers must have finished first.
    mapMatched.join();
    mapInfo.join();
    deadReckoned.join();

    // Starting at -1 in a signed 64-bit type lets the first counter, 0, pass the strict
    // comparison, and every uint32 counter fits.
    std::int64_t lastMapMatched = -1;
    std::int64_t lastDeadReckoned = -1;
    std::size_t positionValues = 0;
    for (const Positions& value : newPositions()) {
        ++positionValues;
        ASSERT_FALSE(value.empty());
        const auto counter = static_cast<std::int64_t>(value.front().messageCounter.value());
        if (typesOf(value) == std::vector<std::uint32_t>{2, 4}) {
            // Both records were built with the same round number, so a difference would mean a
            // value mixed from two calls.
            EXPECT_EQ(value[1].messageCounter.value(), value[0].messageCounter.value());
            EXPECT_GT(counter, lastMapMatched);
            lastMapMatched = counter;
        } else {
            ASSERT_EQ(typesOf(value), std::vector<std::uint32_t>{1});
            EXPECT_GT(counter, lastDeadReckoned);
            lastDeadReckoned = counter;
        }
    }
    // Each caller's counters rise strictly within 0 to 199, so a total of 400 leaves no room for a
    // lost value.
    EXPECT_EQ(positionValues, 2u * kRounds);
    std::int64_t lastInfo = -1;
    const auto infos = newMapInfo();
    EXPECT_EQ(infos.size(), kRounds);
    for (const MapInfos& value : infos) {
        ASSERT_EQ(value.size(), 1u);
        const auto counter = static_cast<std::int64_t>(value[0].mapInfoValue2.value());
        EXPECT_GT(counter, lastInfo);
        lastInfo = counter;
    }
}

}  // namespace
}  // namespace positioning_test
