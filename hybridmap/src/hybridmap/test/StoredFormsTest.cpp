// The link store's compact forms of ids, links and attribute lists give back what they were made
// from, and the compact ids keep the equality, order and hash rules of the middleware ids.
#include "hybridmap/store/CompactId.h"
#include "hybridmap/store/StoredAttributeList.h"
#include "hybridmap/store/StoredBasicLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace hybridmap {
namespace {

using zel::common::units::Angle;
using zel::common::units::Distance;

/// A link id from its domain bytes (first byte `domain`), flag byte and local bytes (first `local`).
GlobalLinkId idOf(std::uint8_t domain, std::uint8_t flag, std::uint8_t local)
{
    GlobalLinkId id;
    DomainId::Bytes bytes{};
    // A non-zero filling makes a byte that is dropped or moved on the way visible.
    bytes.fill(0x11);
    bytes[0] = domain;
    // The last domain byte holds the valid flag: 0x00 gives an invalid domain, while 0x01 and 0x03
    // both give a valid one.
    bytes[DomainId::kSize - 1] = flag;
    id.domainId.setBytes(bytes);
    id.linkId[0] = local;
    id.linkId[5] = 0x80;
    return id;
}

TEST(CompactId, GivesBackEveryByte)
{
    // Ids with an invalid domain are included on purpose, as their bytes have to survive too.
    for (const GlobalLinkId& id : {GlobalLinkId(), idOf(0xFE, 0x01, 0x7F), idOf(0x00, 0x03, 0xFF), idOf(0x42, 0x00, 1)}) {
        const GlobalLinkId back = CompactLinkId(id).get();
        // The raw bytes are compared instead of the ids, so the result does not depend on what
        // operator== looks at.
        EXPECT_EQ(back.domainId.bytes(), id.domainId.bytes());
        EXPECT_EQ(back.linkId.bytes(), id.linkId.bytes());
    }
    GlobalIntersectionId node;
    node.domainId = idOf(9, 1, 0).domainId;
    node.intersectionId[3] = 0xAB;
    const GlobalIntersectionId back = CompactIntersectionId(node).get();
    EXPECT_EQ(back.domainId.bytes(), node.domainId.bytes());
    EXPECT_EQ(back.intersectionId.bytes(), node.intersectionId.bytes());
}

TEST(CompactId, ComparesAndHashesAsTheMiddlewareIds)
{
    // Invalid domains with other bytes, a valid flag byte with more bits, and ids that differ
    // only in the domain, only in the local bytes, or in the valid flag.
    const std::vector<GlobalLinkId> ids{
        GlobalLinkId(),      idOf(0x01, 0x00, 5),  idOf(0x02, 0x00, 5), idOf(0x01, 0x00, 6),
        idOf(0x01, 0x01, 5), idOf(0x01, 0x03, 5), idOf(0x02, 0x01, 5), idOf(0x01, 0x01, 0xF0),
        idOf(0xF0, 0x01, 0),
    };
    // Nine ids give 81 ordered pairs, among them each id with itself, so both a < b and b < a are
    // tried.
    for (const GlobalLinkId& a : ids) {
        for (const GlobalLinkId& b : ids) {
            SCOPED_TRACE(::testing::Message() << a << " against " << b);
            const CompactLinkId ca(a);
            const CompactLinkId cb(b);
            // The expected answer comes from the middleware ids' own operators, so the compact
            // form is held to their rules and not to a table written here. The bytes 0xF0 would
            // expose a comparison that treats bytes as signed.
            EXPECT_EQ(ca == cb, a == b);
            EXPECT_EQ(ca < cb, a < b);
            // Equal ids must hash alike or a hash map would lose them. Unequal ids may share a
            // hash, so nothing is demanded of them.
            if (a == b) {
                EXPECT_EQ(CompactIdHash()(ca), CompactIdHash()(cb));
            }
        }
    }
}

TEST(StoredBasicLink, GivesBackTheLinkItWasMadeFrom)
{
    // Gives a fresh link with the fields that every case shares. Many values sit where a narrower
    // or wrongly signed field would break them.
    const auto converted = [] {
        BasicLink link;
        link.linkId = idOf(1, 1, 7);
        link.startIntersectionId.domainId = link.linkId.domainId;
        link.startIntersectionId.intersectionId[0] = 3;
        link.endIntersectionId.intersectionId[0] = 4;
        link.startAngle = Angle(45000);
        link.endAngle = Angle(-1);
        // Close to the lower end of a signed 32-bit value, so a smaller field could not hold it.
        link.length = Distance(-2000000000);
        link.auxByte0 = 200;
        // Has bits in the upper and the lower half, so cutting the flags to 32 bits or extending a
        // sign would change them.
        link.attributeFlags = 0xFFFFFFFF00000001ULL;
        link.linkTypeCode = -5;
        link.linkClass = 0xF3;
        return link;
    };
    // Each case after the first sets one field that converted() leaves at its default. If the
    // compact form overlooks that field, the trace names the case.
    const struct {
        const char* name;
        std::function<void(BasicLink&)> change;
    } cases[] = {
        {"as converted", [](BasicLink&) {}},
        {"an area", [](BasicLink& l) { l.areaId[0] = 9; }},
        {"an area domain", [](BasicLink& l) { l.areaDomainId = l.linkId.domainId; }},
        {"a time zone", [](BasicLink& l) { l.timeZoneId[0] = 2; }},
        {"a time-zone domain", [](BasicLink& l) { l.timeZoneDomainId = l.linkId.domainId; }},
        {"a second byte", [](BasicLink& l) { l.auxByte1 = 1; }},
        {"a third byte", [](BasicLink& l) { l.auxByte2 = 1; }},
        {"a fourth byte", [](BasicLink& l) { l.auxByte3 = 1; }},
        {"a word", [](BasicLink& l) { l.auxWord = 0; }},
        {"values", [](BasicLink& l) { l.auxValues[3] = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new link, so a change does not carry over into the next case.
        BasicLink original = converted();
        c.change(original);
        const StoredBasicLink stored(original);
        const BasicLink back = stored.get();
        // The id can be read from the stored form without rebuilding the whole link; both ways
        // must agree.
        EXPECT_EQ(stored.linkId().get(), original.linkId);
        EXPECT_EQ(back.linkId, original.linkId);
        EXPECT_EQ(back.startIntersectionId, original.startIntersectionId);
        // The end intersection keeps its default domain in converted(), and its local bytes are
        // compared here; the start intersection, which has the link's domain, is compared whole.
        EXPECT_EQ(back.endIntersectionId.intersectionId, original.endIntersectionId.intersectionId);
        EXPECT_EQ(back.areaDomainId, original.areaDomainId);
        EXPECT_EQ(back.areaId, original.areaId);
        EXPECT_EQ(back.timeZoneDomainId, original.timeZoneDomainId);
        EXPECT_EQ(back.timeZoneId, original.timeZoneId);
        EXPECT_EQ(back.startAngle, original.startAngle);
        EXPECT_EQ(back.endAngle, original.endAngle);
        EXPECT_EQ(back.length, original.length);
        EXPECT_EQ(back.auxByte0, original.auxByte0);
        EXPECT_EQ(back.auxByte1, original.auxByte1);
        EXPECT_EQ(back.auxByte2, original.auxByte2);
        EXPECT_EQ(back.attributeFlags, original.attributeFlags);
        EXPECT_EQ(back.linkTypeCode, original.linkTypeCode);
        EXPECT_EQ(back.linkClass, original.linkClass);
        EXPECT_EQ(back.auxByte3, original.auxByte3);
        EXPECT_EQ(back.auxWord, original.auxWord);
        EXPECT_EQ(back.auxValues, original.auxValues);
    }
}

TEST(StoredAttributeList, GivesBackTheListItWasMadeFrom)
{
    LinkIdAttributeList<Lanes> lanes;
    lanes.linkId = idOf(1, 1, 7);
    lanes.linkLength = Distance(2000000000);
    lanes.entries.push_back({{Distance(0), Distance(5000)}, Lanes{3}, 3});
    // The range is 4000000000 long, more than INT32_MAX (2147483647), so a form that kept start
    // and length in signed 32 bits would not give it back. The code 0x81 has its top bit set for
    // the same kind of check.
    lanes.entries.push_back({{Distance(-2000000000), Distance(2000000000)}, Lanes{0x81}, 1});
    // A list with a default id and no entries has to come back as it is, not just lists with
    // content.
    LinkIdAttributeList<Lanes> empty;
    for (const auto& original : {lanes, empty}) {
        const LinkIdAttributeList<Lanes> back = StoredAttributeList<Lanes>(original).get();
        EXPECT_EQ(back.linkId, original.linkId);
        // Compared in addition to the ids, so that each domain byte is checked whatever the
        // equality rule is.
        EXPECT_EQ(back.linkId.domainId.bytes(), original.linkId.domainId.bytes());
        EXPECT_EQ(back.linkLength, original.linkLength);
        // Stops the test on a different size, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(back.entries.size(), original.entries.size());
        for (std::size_t i = 0; i < back.entries.size(); ++i) {
            EXPECT_EQ(back.entries[i].range.from, original.entries[i].range.from);
            EXPECT_EQ(back.entries[i].range.to, original.entries[i].range.to);
            EXPECT_EQ(back.entries[i].value.code, original.entries[i].value.code);
            EXPECT_EQ(back.entries[i].direction, original.entries[i].direction);
        }
    }
    // A stored list that was made from nothing must still be readable: invalid domain, no entries,
    // length 0.
    const LinkIdAttributeList<SpeedLimit> speeds = StoredAttributeList<SpeedLimit>().get();
    EXPECT_FALSE(speeds.linkId.domainId.isValid());
    EXPECT_TRUE(speeds.entries.empty());
    EXPECT_EQ(speeds.linkLength, Distance(0));
}

}  // namespace
}  // namespace hybridmap
