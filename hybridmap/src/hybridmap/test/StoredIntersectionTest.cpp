// The link database's form of an intersection gives back what it was made from, whether it keeps
// the ids alone or the whole intersection.
#include "hybridmap/store/StoredIntersection.h"

#include "hybridmap/test/HybridMapFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace hybridmap {
namespace {

using testing::defaultBase;
using testing::eastLink;

// Takes the id the way the link conversion does, from a link and its reference bases, so it has a
// real domain. The position 0, 0 has no part in the checks.
GlobalLinkId linkId(std::uint64_t number) { return getLinkId(eastLink(number, 0, 0), {defaultBase()}); }

/// An intersection of three links as the link conversion makes it: only the links' ids are set.
Intersection converted()
{
    GlobalIntersectionId id;
    id.domainId = linkId(1).domainId;
    id.intersectionId[0] = 7;
    Intersection intersection(id, 123456, -654321);
    // The numbers are out of order on purpose. The links are compared by index below, so a form
    // that sorted the ids would fail.
    for (std::uint64_t number : {4, 2, 9}) {
        intersection.getConnectedLinks().emplace_back();
        intersection.getConnectedLinks().back().linkId = linkId(number);
    }
    return intersection;
}

TEST(StoredIntersection, GivesBackTheIntersectionItWasMadeFrom)
{
    // The first and last cases hold nothing beyond the id, the position and link ids. The others
    // each add one thing that ids alone cannot carry, such as a length on the second link, so
    // dropping it would show.
    const struct {
        const char* name;
        std::function<void(Intersection&)> change;
    } cases[] = {
        {"as converted", [](Intersection&) {}},
        {"a link with its length", [](Intersection& i) { i.getConnectedLinks()[1].length = zel::common::units::Distance(250); }},
        {"a link with its class", [](Intersection& i) { i.getConnectedLinks()[2].linkClass = 3; }},
        {"a transition matrix", [](Intersection& i) { i.setTransitionMatrix(0x5); }},
        {"a condition", [](Intersection& i) { i.getConditions().emplace(1, Intersection::Condition{}); }},
        {"no links", [](Intersection& i) { i.getConnectedLinks().clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Intersection original = converted();
        c.change(original);
        // The stored form takes its intersection by move, so a copy is given away and the original
        // stays whole for the comparison.
        Intersection copy = original;
        const Intersection back = StoredIntersection(std::move(copy)).get();
        EXPECT_EQ(back.getId(), original.getId());
        EXPECT_EQ(back.getPosition(), original.getPosition());
        EXPECT_EQ(back.getTransitionMatrix(), original.getTransitionMatrix());
        EXPECT_EQ(back.getConditions().size(), original.getConditions().size());
        // Ends the test on a different count, before the loop reads both lists with one index.
        ASSERT_EQ(back.getConnectedLinks().size(), original.getConnectedLinks().size());
        for (std::size_t i = 0; i < back.getConnectedLinks().size(); ++i) {
            const BasicLink& a = back.getConnectedLinks()[i];
            const BasicLink& b = original.getConnectedLinks()[i];
            EXPECT_EQ(a.linkId, b.linkId);
            // These fields must also come back at their defaults for links that were stored by id
            // alone.
            EXPECT_EQ(a.length, b.length);
            EXPECT_EQ(a.linkClass, b.linkClass);
            EXPECT_EQ(a.auxValues, b.auxValues);
        }
    }
}

}  // namespace
}  // namespace hybridmap
