/*
 * Checks the ring's overwriting, its emptying by takeAll() and its order under concurrent pushes,
 * and the rule for when a layer has data.
 */
#include "mapdata/LayerRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace layer_ring_test {

// Of the values 0 to 59 the first ten are overwritten, so index i holds i + 10.
TEST(LayerRingTest, AFullRingKeepsTheFiftyNewestOldestFirst)
{
    LayerRing<int> ring;
    for (int i = 0; i < 60; ++i) {
        ring.push(int{i});
    }
    EXPECT_EQ(ring.size(), 50u);
    const auto taken = ring.takeAll();
    ASSERT_EQ(taken.size(), 50u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i], static_cast<int>(i) + 10);
    }
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_TRUE(ring.takeAll().empty());
    ring.push(7);
    EXPECT_EQ(ring.takeAll().front(), 7);
}

TEST(LayerRingTest, ALayerHasDataOnlyWithContentAndLayerInformation)
{
    using Link = xog::services::lvm2::datatypes::DT_linkLayerShortRange_struct;
    Link layer;
    EXPECT_FALSE(hasLayerData(layer, &Link::linkLayerShortRange));
    layer.linkLayerShortRange.emplace();
    EXPECT_FALSE(hasLayerData(layer, &Link::linkLayerShortRange));
    layer.layerInfo.emplace();
    EXPECT_TRUE(hasLayerData(layer, &Link::linkLayerShortRange));
    // Layer information alone is not enough either.
    layer.linkLayerShortRange.reset();
    EXPECT_FALSE(hasLayerData(layer, &Link::linkLayerShortRange));
}

TEST(LayerRingTest, ProducersAndAConsumerKeepEachProducersOrder)
{
    LayerRing<int> ring;
    constexpr int kPerProducer = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&ring, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                ring.push(p * kPerProducer + i);
            }
        });
    }
    // Below each producer's first value, so that 0 passes too.
    std::vector<int> last{-1, -1};
    std::size_t seen = 0;
    for (int round = 0; round < 400; ++round) {
        for (const int v : ring.takeAll()) {
            // The value carries its producer: 2003 / 2000 gives producer 1.
            const int p = v / kPerProducer;
            // Greater, not the next one: overwritten values leave gaps.
            EXPECT_GT(v, last[static_cast<std::size_t>(p)]);
            last[static_cast<std::size_t>(p)] = v;
            ++seen;
        }
    }
    for (auto& t : producers) {
        t.join();
    }
    seen += ring.takeAll().size();
    // An overwrite takes 50 later pushes, so the last 50 of the 4000 are seen however the threads
    // interleave.
    EXPECT_GE(seen, 50u);
}

}  // namespace layer_ring_test
