// Registration, use counts and the purge of the lifetime structure, on the manual clock.
#include "hybridmap/test/HybridMapFixture.h"

namespace hybridmap::testing {
namespace {

using ara::log::LogLevel;
using ara::log::testing::CaptureSink;

/// A distinct valid id per number (the link number in bytes 4 and 5, more in byte 3).
GlobalLinkId numbered(std::uint32_t n)
{
    // Feature numbers above 0xFFFF convert to the invalid id, so the low 16 bits go through the
    // conversion and the higher ones overwrite byte 3 afterwards. Ids stay distinct up to 24 bits.
    GlobalLinkId id = toGlobalLinkId(lvt::featureReference(0, n & 0xFFFF), kBases);
    id.linkId[3] = static_cast<std::uint8_t>(n >> 16);
    return id;
}

class LifetimeTest : public HybridMapFixture {
protected:
    // With distinctStamps the manual clock moves before each link, so that each gets its own
    // stamp; without it the links share the stamp of the last tick. The ranges within one test
    // must not overlap, since a repeated id is refused.
    void registerLinks(std::uint32_t from, std::uint32_t count, bool distinctStamps = true)
    {
        for (std::uint32_t n = from; n < from + count; ++n) {
            if (distinctStamps) {
                tick();
            }
            ASSERT_TRUE(lifetime.addLink(numbered(n)));
        }
    }
    void touch(std::uint32_t n, int times)
    {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(lifetime.touch(numbered(n)));
        }
    }
};

TEST_F(LifetimeTest, BelowThePurgeThresholdNothingIsRemoved)
{
    // One link short of the 1024 that complete a cycle. The early return must leave the counter
    // standing, or the cycle would never fill up.
    registerLinks(0, 1023);
    CaptureSink sink;
    lifetime.purge();
    EXPECT_EQ(lines(sink, "KILT"),
              (std::vector<std::string>{"Not enough cycles to start purging. Removal threshold:10Cycles counter: 1023"}));
    EXPECT_EQ(sink.records()[0].arguments,
              (std::vector<std::string>{"Not enough cycles to start purging. Removal threshold:", "10",
                                        "Cycles counter: ", "1023"}));
    EXPECT_EQ(lifetime.size(), 1023U);
    EXPECT_EQ(lifetime.addedSinceLastPurge(), 1023U);
}

TEST_F(LifetimeTest, FullCycleRemovesTheFirstElevenUnusedLinks)
{
    // A new link scores the number of links with an earlier stamp, here 0 to 1023, and goes when
    // its score is at most 10.
    registerLinks(0, 1024);
    CaptureSink sink(LogLevel::kInfo);
    lifetime.purge();
    EXPECT_EQ(lifetime.size(), 1024U - 11U);
    for (std::uint32_t n = 0; n < 11; ++n) {
        EXPECT_FALSE(lifetime.useCount(numbered(n))) << n;
    }
    EXPECT_TRUE(lifetime.useCount(numbered(11)));
    EXPECT_EQ(lifetime.addedSinceLastPurge(), 0U);
    // Without any stored link the filter has nothing to remove; the reset cycle starts over.
    registerLinks(5000, 1023);
    lifetime.purge();
    EXPECT_EQ(lifetime.size(), 1024U - 11U + 1023U);
}

TEST_F(LifetimeTest, LinksOfOneMicrosecondShareAScore)
{
    // 5 + 20 + 999 links make up exactly one full cycle; with one fewer the purge would stop
    // before scoring.
    registerLinks(0, 5);
    registerLinks(5, 20, false);  // all at the stamp of link 4: score 4 each
    registerLinks(25, 999);
    lifetime.purge();
    // Links 0 to 4 score 0 to 4, links 5 to 24 score 4, link 25 scores 25: 25 removed.
    EXPECT_EQ(lifetime.size(), 1024U - 25U);
    EXPECT_TRUE(lifetime.useCount(numbered(25)));
}

TEST_F(LifetimeTest, OldLinksScoreTheirUseCount)
{
    registerLinks(0, 1024);
    lifetime.purge();  // links 0 to 10 go; 11 and 12 stay into the next cycle
    // After a purge the stamps of the links that stayed no longer count. Link 11 scores 0 and
    // goes; link 12 scores its 11 touches, one above the threshold.
    touch(12, 11);
    registerLinks(2000, 1024);
    lifetime.purge();
    EXPECT_FALSE(lifetime.useCount(numbered(11)));
    EXPECT_EQ(lifetime.useCount(numbered(12)), 11);
}

TEST_F(LifetimeTest, SaturatedCountHalvesEveryCount)
{
    registerLinks(0, 2);
    // Link 0 reaches 255 before link 1 is touched, and link 1 still ends halved. So it is the next
    // touch of link 0 that halves, from 255 to 128 and from 20 to 10, not the reaching of 255.
    touch(0, 255);
    touch(1, 20);
    touch(0, 1);
    EXPECT_EQ(lifetime.useCount(numbered(0)), 128);
    EXPECT_EQ(lifetime.useCount(numbered(1)), 10);
}

TEST_F(LifetimeTest, RefusedRegistrationsAndMisses)
{
    CaptureSink sink(LogLevel::kInfo);
    EXPECT_FALSE(lifetime.addLink(GlobalLinkId{}));
    EXPECT_EQ(lines(sink, "KILT"), (std::vector<std::string>{"addLink(): Unitialized ID!"}));
    EXPECT_EQ(lifetime.addedSinceLastPurge(), 0U);

    sink.clear();
    EXPECT_TRUE(lifetime.addLink(numbered(1)));
    touch(1, 3);
    // A repeated registration keeps the use count of 3 and does not advance the cycle counter.
    EXPECT_FALSE(lifetime.addLink(numbered(1)));
    const std::string text = idText(numbered(1));
    EXPECT_EQ(lines(sink, "KILT"),
              (std::vector<std::string>{"Link with ID: " + text + " already exists in Lifetime structure!"}));
    EXPECT_EQ(lifetime.useCount(numbered(1)), 3);
    EXPECT_EQ(lifetime.addedSinceLastPurge(), 1U);

    sink.clear();
    EXPECT_FALSE(lifetime.touch(numbered(2)));
    EXPECT_EQ(sink.records().at(0).level, LogLevel::kError);
    EXPECT_EQ(lines(sink, "KILT"), (std::vector<std::string>{"No item with ID: " + idText(numbered(2)) +
                                                             " in Lifetime structure!"}));
}

TEST_F(LifetimeTest, ClockSteppingBackKeepsTheStampsInOrder)
{
    registerLinks(0, 500);
    // Despite their ticks the later links cannot get stamps before link 499, so just links 0 to 10
    // are at or below the threshold.
    clock.advance(-1000000000);
    registerLinks(500, 524);
    lifetime.purge();
    // The stepped-back links take the last stamp: link 499 and later ones share score 499.
    EXPECT_EQ(lifetime.size(), 1024U - 11U);
}

TEST_F(LifetimeTest, PurgeWithoutFilterOnlyForgetsTheLinks)
{
    // An own instance, as the purge needs one with no filter set. Two links complete its cycle,
    // since the purge gets past the cycle check.
    Lifetime alone(&accessor, &laneLayerStore, 2, 10, 1);
    ASSERT_TRUE(alone.addLink(numbered(1)));
    tick();
    ASSERT_TRUE(alone.addLink(numbered(2)));
    CaptureSink sink(LogLevel::kInfo);
    alone.purge();
    EXPECT_EQ(lines(sink, "KILT"), (std::vector<std::string>{"Reference to LinkDataFilter class is not set, purging "
                                                             "links doesn't work in this case."}));
    EXPECT_EQ(alone.size(), 0U);
}

}  // namespace
}  // namespace hybridmap::testing
