// The routing query over the link side of the hybrid map: each operation across a clear domain
// flag, a link the lifetime structure does not hold, one the database does not hold, and success.
#include "hybridmap/plugin/KIRORoutingQuery.h"
#include "hybridmap/test/HybridMapFixture.h"

#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/common/errors/NotImplementedException.h"

#include <functional>

namespace hybridmap::testing {
namespace {

using ara::log::LogLevel;
using ara::log::testing::CaptureSink;
using zel::common::errors::InvalidArgumentException;
using zel::common::units::Distance;
namespace extended = mwq::types::routing::extended;

// The three numbers stand for different states: in both the lifetime structure and the database,
// in neither, and in the lifetime structure only.
constexpr std::uint64_t kStored = 1;
constexpr std::uint64_t kNotInLifetime = 2;
constexpr std::uint64_t kNotInDatabase = 3;
// Only the start of the message; the link id and " in Lifetime structure!" follow it.
const std::string kNoItemLine = "No item with ID: ";

/// The four ways a link read can go.
enum class Case { FlagClear, LifetimeMiss, DatabaseMiss, Success };

// Sets up one stored link and one that is registered without data, so that each test can reach the
// four cases through idFor.
class RoutingQueryTest : public HybridMapFixture {
protected:
    RoutingQueryTest()
    {
        // The link takes longitude before latitude, GeoPosition the reverse. Its points become
        // (200000, 100000), (200000, 101000) and (203000, 101000) as latitude and longitude, with
        // legs of 1000 and 3000 units; the unequal legs let the reversal test tell them apart.
        lvm2::DT_link_struct link = eastLink(kStored, 100000, 200000, 3, 1000);
        link.shapePoints->arrayMember->back() = lvt::coordinate(101000, 203000);  // P3 north of P2
        auto layer = layerOf({link});
        filter.storeLinks(layer);
        lifetime.addLink(idOf(kNotInDatabase));  // registered, never written
        // The sink exists before this body runs, so anything logged during the set-up is dropped
        // here.
        sink.clear();
    }

    /// The id of each case; the clear flag keeps the bytes of the stored link.
    GlobalLinkId idFor(Case c) const
    {
        switch (c) {
        case Case::FlagClear: {
            GlobalLinkId id = idOf(kStored);
            id.domainId.setValid(false);
            return id;
        }
        case Case::LifetimeMiss:
            return idOf(kNotInLifetime);
        case Case::DatabaseMiss:
            return idOf(kNotInDatabase);
        case Case::Success:
            return idOf(kStored);
        }
        // The switch handles each enumerator; this return only serves a value outside them.
        return {};
    }

    std::size_t noItemLines() const
    {
        std::size_t n = 0;
        for (const std::string& line : lines(sink, Lifetime::kContextId)) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            n += line.rfind(kNoItemLine, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    // Keeps the order of the records, so a test can compare both the number of lines and their
    // levels.
    std::vector<LogLevel> levelsOf(const std::string& context) const
    {
        std::vector<LogLevel> levels;
        for (const auto& record : sink.records()) {
            if (record.contextId == context) {
                levels.push_back(record.level);
            }
        }
        return levels;
    }

    // Refers to the object inside the database, so a change made through it is what the next query
    // reads. The link must be present, as the result is dereferenced unchecked.
    LinkObject& stored() { return **database.findLink(idOf(kStored)); }

    CaptureSink sink;
    KIRORoutingQuery query{&lifetime, &spatialIndex};
};

/// What an operation gave: found or not, and whether it threw the expected text.
struct Answer {
    bool found = false;
    std::string thrown;
};

TEST_F(RoutingQueryTest, EveryLinkReadAcrossTheFourCases)
{
    // Pairs a call with what it does on a clear flag: flagClearThrows holds the expected text, or
    // null when the operation just answers that nothing was found.
    struct Operation {
        const char* name;
        std::function<Answer(KIRORoutingQuery&, const GlobalLinkId&)> call;
        const char* flagClearThrows;
    };
    // Turns the one expected exception into an Answer; an exception of another type escapes and
    // fails the test.
    const auto caught = [](const std::function<bool()>& call) {
        try {
            return Answer{call(), ""};
        } catch (const InvalidArgumentException& error) {
            EXPECT_TRUE(error.getCauses().empty());
            return Answer{false, error.getMessage()};
        }
    };
    const std::vector<Operation> operations{
        {"getLink pointer", [&](auto& q, auto& id) { return caught([&] { return q.getLink(id) != nullptr; }); },
         nullptr},
        {"getLink out",
         [&](auto& q, auto& id) {
             return caught([&] {
                 BasicLink out;
                 return q.getLink(id, out);
             });
         },
         nullptr},
        {"getLaneInformation",
         [&](auto& q, auto& id) { return caught([&] { return q.getLaneInformation(id, nullptr) != nullptr; }); },
         nullptr},
        {"getSpeedInformation",
         [&](auto& q, auto& id) { return caught([&] { return q.getSpeedInformation(id, nullptr) != nullptr; }); },
         nullptr},
        {"getZLevelInformation",
         [&](auto& q, auto& id) { return caught([&] { return q.getZLevelInformation(id, nullptr) != nullptr; }); },
         nullptr},
        {"getSlopeData",
         [&](auto& q, auto& id) {
             return caught([&] {
                 extended::SlopeData out;
                 return q.getSlopeData(id, out);
             });
         },
         KIRORoutingQuery::kSlopeIdNotInitialized},
        {"getGeoLine",
         [&](auto& q, auto& id) { return caught([&] { return q.getGeoLine({true, id})->size() > 0; }); },
         KIRORoutingQuery::kLineIdNotInitialized},
        {"getGeoLines",
         [&](auto& q, auto& id) { return caught([&] { return !q.getGeoLines({true, id}).empty(); }); },
         KIRORoutingQuery::kLineIdNotInitialized},
    };
    // getSlopeData is true only with at least one pair, so the stored link needs a code and a
    // position for its success case.
    stored().slopeCodes = {5};
    stored().slopePositions.push_back(GeoPosition(200000, 100000));
    for (const Operation& operation : operations) {
        for (Case c : {Case::FlagClear, Case::LifetimeMiss, Case::DatabaseMiss, Case::Success}) {
            SCOPED_TRACE(std::string(operation.name) + " case " + std::to_string(static_cast<int>(c)));
            // Cleared for each round so that the line counts below belong to a single call.
            sink.clear();
            const std::uint8_t before = lifetime.useCount(idOf(kStored)).value_or(0);
            const Answer answer = operation.call(query, idFor(c));
            EXPECT_EQ(answer.found, c == Case::Success);
            // Only the slope and line operations carry a text, and only a clear flag may trigger
            // it; a miss must not throw.
            const bool throws = c == Case::FlagClear && operation.flagClearThrows != nullptr;
            EXPECT_EQ(answer.thrown, throws ? operation.flagClearThrows : "");
            // Together the two counts say that a lifetime miss logs exactly one line and that it
            // is the expected one. A database miss stays silent in this context.
            EXPECT_EQ(noItemLines(), c == Case::LifetimeMiss ? 1U : 0U);
            EXPECT_EQ(lines(sink, Lifetime::kContextId).size(), c == Case::LifetimeMiss ? 1U : 0U);
            EXPECT_TRUE(lines(sink, KIRORoutingQuery::kContextId).empty());
            // The clear id has the same bytes as the stored link, so this also shows that a clear
            // flag stops the read before the count is raised.
            EXPECT_EQ(*lifetime.useCount(idOf(kStored)), before + (c == Case::Success ? 1 : 0));
        }
    }
}

TEST_F(RoutingQueryTest, LinkAnswersAreCopiesAndAMissLeavesOutAlone)
{
    const auto link = query.getLink(idOf(kStored));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->linkId, idOf(kStored));
    BasicLink out;
    ASSERT_TRUE(query.getLink(idOf(kStored), out));
    EXPECT_EQ(out.linkId, idOf(kStored));

    // Id 42 serves as a mark: if a failed read wrote to the object, the mark would be gone.
    BasicLink untouched;
    untouched.linkId = idOf(42);
    sink.clear();
    EXPECT_FALSE(query.getLink(idOf(kNotInLifetime), untouched));
    EXPECT_EQ(untouched.linkId, idOf(42));
    EXPECT_EQ(lines(sink, Lifetime::kContextId),
              (std::vector<std::string>{kNoItemLine + idText(idOf(kNotInLifetime)) + " in Lifetime structure!"}));
    EXPECT_EQ(levelsOf(Lifetime::kContextId), (std::vector<LogLevel>{LogLevel::kError}));

    // Works on a copy of the list, adds an entry with a recognisable code and stores the result
    // back as a new list.
    auto storedLanes = stored().lanes.get();
    storedLanes.entries.push_back({{}, Lanes{0x21}, 1});
    stored().lanes = StoredAttributeList<Lanes>(storedLanes);
    const auto lanes = query.getLaneInformation(idOf(kStored), nullptr);
    ASSERT_NE(lanes, nullptr);
    EXPECT_EQ(lanes->linkId, storedLanes.linkId);
    ASSERT_EQ(lanes->entries.size(), storedLanes.entries.size());
    EXPECT_EQ(lanes->entries.back().value.code, 0x21);
    // Emptying the stored list after the read shows that the answer owns its entries.
    stored().lanes = StoredAttributeList<Lanes>();
    EXPECT_EQ(lanes->entries.size(), storedLanes.entries.size());
}

TEST_F(RoutingQueryTest, APurgedLinkIsNullAndLeavesOutUntouched)
{
    // These objects need each other: the index takes the lifetime structure, the filter takes the
    // index, and the lifetime structure takes the filter. The fixture's filter therefore stands in
    // until purgingFilter exists and replaces it.
    Lifetime purging{&accessor, &laneLayerStore, 1, 10, 1};
    purging.setLinkDataFilter(&filter);
    SpatialIndex index{&writer, &accessor, &purging};
    LinkDataFilter purgingFilter{&index};
    purging.setLinkDataFilter(&purgingFilter);
    auto layer = layerOf({eastLink(7, 500000, 500000)});
    purgingFilter.storeLinks(layer);
    tick();
    purging.purge();
    // The purge has to remove the link from both places, or the reads below would test a different
    // case.
    ASSERT_FALSE(purging.useCount(idOf(7)));
    ASSERT_FALSE(database.findLink(idOf(7)));

    KIRORoutingQuery purged{&purging, &index};
    BasicLink out;
    out.linkId = idOf(42);
    sink.clear();
    EXPECT_EQ(purged.getLink(idOf(7)), nullptr);
    EXPECT_FALSE(purged.getLink(idOf(7), out));
    EXPECT_EQ(out.linkId, idOf(42));
    // One line per read: both forms of getLink miss in the lifetime structure, before the database
    // matters.
    EXPECT_EQ(countLine(sink, kNoItemLine + idText(idOf(7)) + " in Lifetime structure!"), 2U);
}

TEST_F(RoutingQueryTest, ReversedGeoLineHasItsDistancesFromTheNewFirstPoint)
{
    const GeoPosition p1(200000, 100000);
    const GeoPosition p2(200000, 101000);
    const GeoPosition p3(203000, 101000);
    const auto forward = query.getGeoLine({true, idOf(kStored)});
    ASSERT_EQ(forward->size(), 3U);
    EXPECT_EQ(forward->getGeoPosition(0), p1);
    EXPECT_EQ(forward->getGeoPosition(2), p3);

    // Both operations must give the same reversed line. The list holds copies, so the lines
    // outlive the temporary answers they come from.
    for (const auto& line : {*query.getGeoLine({false, idOf(kStored)}), query.getGeoLines({false, idOf(kStored)}).at(0)}) {
        ASSERT_EQ(line.size(), 3U);
        EXPECT_EQ(line.getGeoPosition(0), p3);
        EXPECT_EQ(line.getGeoPosition(1), p2);
        EXPECT_EQ(line.getGeoPosition(2), p1);
        EXPECT_EQ(line.getDistance(0), Distance(0));
        // Distances add up from the new start: 0 at p3, then the long leg to p2, then both legs at
        // p1. Distances kept from the forward order would fail, since the legs differ in length.
        EXPECT_EQ(line.getDistance(1), p3.getDistance(p2));
        EXPECT_EQ(line.getDistance(2), p3.getDistance(p2) + p2.getDistance(p1));
    }
    EXPECT_EQ(query.getGeoLines({false, idOf(kStored)}).size(), 1U);

    // The two forms report a missing link differently: a non-null pointer to an empty line here,
    // an empty vector below.
    const auto missing = query.getGeoLine({true, idOf(kNotInLifetime)});
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->size(), 0U);
    EXPECT_TRUE(query.getGeoLines({true, idOf(kNotInLifetime)}).empty());
}

TEST_F(RoutingQueryTest, SlopeDataIsCutToTheShorterListAndReplacesOut)
{
    // Three codes meet two positions, so n is 2 and the code 5 is dropped.
    stored().slopeCodes = {3, -4, 5};
    stored().slopePositions.clear();
    stored().slopePositions.push_back(GeoPosition(1, 2));
    stored().slopePositions.push_back(GeoPosition(3, 4));
    extended::SlopeData out;
    // Four stale codes, more than the two expected, would show up if the output were appended to
    // or only partly overwritten.
    out.slopeCodes = {9, 9, 9, 9};
    ASSERT_TRUE(query.getSlopeData(idOf(kStored), out));
    EXPECT_EQ(out.slopeCodes, (std::vector<std::int8_t>{3, -4}));
    EXPECT_EQ(out.slopePositions, (std::vector<GeoPosition>{GeoPosition(1, 2), GeoPosition(3, 4)}));

    // Two positions but no codes make n 0. The answer is false, yet the earlier pairs must be gone
    // from the output.
    stored().slopeCodes.clear();
    EXPECT_FALSE(query.getSlopeData(idOf(kStored), out));
    EXPECT_TRUE(out.slopeCodes.empty());
    EXPECT_TRUE(out.slopePositions.empty());
}

TEST_F(RoutingQueryTest, IntersectingLinksLogTheBoxInDegreesWhateverTheSelector)
{
    // Spans longitude 99000 to 100500, so of the three points only P1 lies inside; the link is
    // found although the rest of it is outside the box.
    const GeoBox box(GeoPosition(199000, 99000), GeoPosition(201000, 100500), false);
    const auto found = query.getIntersectingLinks(box);
    EXPECT_EQ(*found, (std::list<GlobalLinkId>{idOf(kStored)}));
    // Neither selector may change the result.
    EXPECT_EQ(*query.getIntersectingLinks(box, 2), *found);
    EXPECT_EQ(*query.getIntersectingLinks(box, -7), *found);

    sink.clear();
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
    // The corners are chosen so that the south-west one prints as exactly -90 and -180 degrees.
    const GeoBox empty(GeoPosition(-1073741824, -2147483647 - 1), GeoPosition(-1073741000, -2147483000), false);
    EXPECT_TRUE(query.getIntersectingLinks(empty)->empty());
    const std::vector<std::string> logged = lines(sink, KIRORoutingQuery::kContextId);
    // The north-west latitude comes from the second corner, -1073741000 units, and its longitude
    // from the first, -2147483648 units.
    const std::string expected =
        "Getting IntersectingLinks GeoBox: NW(lat=-89.99993093311787 ,lon=-180) SE(lat=-90 ,lon=-179.9999456852674)";
    EXPECT_EQ(logged, (std::vector<std::string>{expected}));
    EXPECT_EQ(levelsOf(KIRORoutingQuery::kContextId), (std::vector<LogLevel>{LogLevel::kInfo}));
}

TEST_F(RoutingQueryTest, ElevationAndIntersectionsCountNoUse)
{
    for (const GlobalLinkId& id : {idOf(kStored), idOf(kNotInLifetime), idFor(Case::FlagClear)}) {
        for (const auto& list : {query.getElevationInformation(id), query.getElevationInformation(id, nullptr)}) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->linkId, id);
            EXPECT_TRUE(list->entries.empty());
            // The length is zero for the stored link as well, which shows that its data was not
            // consulted.
            EXPECT_EQ(list->linkLength, Distance(0));
        }
    }
    const GlobalIntersectionId start = stored().startIntersectionId.get();
    const auto intersection = query.getIntersection(start);
    ASSERT_NE(intersection, nullptr);
    GlobalIntersectionId clear = start;
    clear.domainId.setValid(false);
    EXPECT_EQ(query.getIntersection(clear), nullptr);
    // Elevation was asked for the stored link and its start intersection was read, and still the
    // count is 0.
    EXPECT_EQ(*lifetime.useCount(idOf(kStored)), 0);
    EXPECT_TRUE(lines(sink, Lifetime::kContextId).empty());
    EXPECT_NE(query.getCodecTileCache(9), nullptr);
    Intersection out;
    // KIRORoutingQuery declares only the one-argument getIntersection, which hides the
    // two-argument form of the interface; the call therefore needs a reference to the base, whose
    // default throws.
    mwq::query::routing::RoutingQuery& base = query;
    EXPECT_THROW(base.getIntersection(start, out), zel::common::errors::NotImplementedException);
}

TEST_F(RoutingQueryTest, TwoReadsRaiseTheCountByTwoAndTheLastStepHalvesAll)
{
    query.getLink(idOf(kStored));
    query.getLink(idOf(kStored));
    EXPECT_EQ(*lifetime.useCount(idOf(kStored)), 2);
    // Starts at 2 for the two reads above and makes 253 more, bringing the count to 255, the most
    // that eight bits hold.
    for (int i = 2; i < 255; ++i) {
        query.getLink(idOf(kStored));
    }
    EXPECT_EQ(*lifetime.useCount(idOf(kStored)), 255);
    query.getLink(idOf(kNotInDatabase));
    query.getLink(idOf(kStored));
    // The read at 255 does not wrap to 0: the counts are halved and this one ends at 128. The
    // halving reaches the other link too, whose small count drops to 0.
    EXPECT_EQ(*lifetime.useCount(idOf(kStored)), 128);
    EXPECT_EQ(*lifetime.useCount(idOf(kNotInDatabase)), 0);
}

}  // namespace
}  // namespace hybridmap::testing
