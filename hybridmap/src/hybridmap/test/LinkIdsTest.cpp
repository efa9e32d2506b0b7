// Link and node ids of map-data links.
#include "hybridmap/convert/LinkIds.h"
#include "hybridmap/test/HybridMapFixture.h"

#include "zu/com/optional.h"

#include <array>

namespace hybridmap::testing {
namespace {

using Bytes9 = std::array<std::uint8_t, 9>;
using Bytes6 = std::array<std::uint8_t, 6>;


TEST(LinkIds, ReferenceBaseAndNumberGiveDomainAndLinkBytes)
{
    // The parts are stored low byte first: 0x1234 becomes 34 12, the prefix 0xAABBCCDD becomes DD
    // CC BB AA, and number 7 becomes 07 00.
    const GlobalLinkId id = toGlobalLinkId(lvt::featureReference(0, 7), kBases);
    EXPECT_EQ(id.domainId.bytes(), (Bytes9{0x34, 0x12, 0x78, 0x56, 0xEE, 0xEE, 0xEE, 0xEE, 0x01}));
    EXPECT_EQ(id.linkId.bytes(), (Bytes6{0xDD, 0xCC, 0xBB, 0xAA, 0x07, 0x00}));
}

TEST(LinkIds, OutOfRangeReferencesGiveTheInvalidId)
{
    const ReferenceBases two{defaultBase(), lvt::referenceBase(1, 2, 3)};
    EXPECT_TRUE(toGlobalLinkId(lvt::featureReference(1, 7), two).domainId.isValid());
    // With two bases index 1 is the last valid one; index 2 gives the invalid id instead of
    // reading past the list.
    EXPECT_EQ(toGlobalLinkId(lvt::featureReference(2, 7), two), GlobalLinkId{});
    // The number has two bytes in the id, so 0xFFFF is the largest. A larger one is refused rather
    // than cut, because 0x10000 would otherwise equal number 0.
    EXPECT_TRUE(toGlobalLinkId(lvt::featureReference(0, 0xFFFF), kBases).domainId.isValid());
    const GlobalLinkId tooLarge = toGlobalLinkId(lvt::featureReference(0, 0x10000), kBases);
    EXPECT_FALSE(tooLarge.domainId.isValid());
    EXPECT_EQ(tooLarge.linkId.bytes(), (Bytes6{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    lvm2::DT_referenceBase_struct noPrefix = defaultBase();
    noPrefix.linkIdPrefix.reset();
    EXPECT_EQ(toGlobalLinkId(lvt::featureReference(0, 7), {noPrefix}), GlobalLinkId{});
}

TEST(LinkIds, LinkWithoutShapePointsHasTheInvalidId)
{
    // The link keeps its number and base here, so it is the missing shape alone that makes the id
    // invalid.
    lvm2::DT_link_struct link = eastLink(7, 0, 0);
    EXPECT_TRUE(getLinkId(link, kBases).domainId.isValid());
    link.shapePoints.reset();
    EXPECT_FALSE(getLinkId(link, kBases).domainId.isValid());
}

// The coordinates have a different value in each byte, so a swapped or wrong half shows up in the
// expected bytes.
class NodeIds : public ::testing::Test {
protected:
    lvm2::DT_layerInfo_struct info = lvt::layerInfo({defaultBase()});
    lvm2::DT_link_struct link = eastLink(0x0100, 0x12345678, 0x0ABCDEF0);

    GlobalIntersectionId nodeId(std::vector<lvm2::DT_featureReference_struct> references)
    {
        // The references stay in the fixture's link after the call, and a later
        // convertIntersection reads them from there.
        link.startNodeLinks = lvt::listOf<lvm2::DT_featureReferenceList_struct>(std::move(references));
        return makeIntersectionId(link, link.startNodeLinks, info, link.shapePoints->arrayMember->front());
    }
};

TEST_F(NodeIds, LargestAndSmallestNumberAndThePointsLowHalves)
{
    // Bytes 0 to 3 hold the low halves of longitude and latitude, 0x5678 and 0xDEF0. Byte 4 is the
    // low byte of the largest number, 0x1234, and byte 5 that of the smallest, 0x0056. The link's
    // own 0x0100 lies between them and shows in neither.
    const GlobalIntersectionId id = nodeId({lvt::featureReference(0, 0x1234), lvt::featureReference(0, 0x0056)});
    EXPECT_EQ(id.domainId.bytes(), (Bytes9{0x34, 0x12, 0x78, 0x56, 0xEE, 0xEE, 0xEE, 0xEE, 0x01}));
    EXPECT_EQ(id.intersectionId.bytes(), (Bytes6{0x78, 0x56, 0xF0, 0xDE, 0x34, 0x56}));
}

TEST_F(NodeIds, EntryWithoutNumberChosenGivesZeroOrFF)
{
    lvm2::DT_featureReference_struct unnumbered;
    unnumbered.referenceBaseIndex = 0;
    // First in the list it is the first smallest and the last largest of incomparable entries.
    const GlobalIntersectionId id = nodeId({unnumbered});
    EXPECT_EQ(id.intersectionId[4], 0x00);
    EXPECT_EQ(id.intersectionId[5], 0x00);
    // The low byte of 0x0200 is 0, so the 0xFF can only stem from the entry without a number. The
    // position of such an entry in the list therefore affects the id.
    const GlobalIntersectionId first = nodeId({lvt::featureReference(0, 0x0200), unnumbered});
    EXPECT_EQ(first.intersectionId[4], 0xFF);
}

TEST_F(NodeIds, NodeNoOtherLinkSharesTakesTheLinksOwnNumber)
{
    const GlobalIntersectionId id = nodeId({});
    ASSERT_TRUE(id.domainId.isValid());
    EXPECT_EQ(id.intersectionId.bytes(), (Bytes6{0x78, 0x56, 0xF0, 0xDE, 0x00, 0x00}));
    // The low byte of 0x0100 is 0 and could be mistaken for a default. With 0x0142 both bytes turn
    // to 0x42, as the own number is then largest and smallest at once.
    link.linkId->featureNumber = 0x0142;
    EXPECT_EQ(nodeId({}).intersectionId.bytes(), (Bytes6{0x78, 0x56, 0xF0, 0xDE, 0x42, 0x42}));
    const auto intersection = convertIntersection(link, id, info, LinkEnd::Start);
    ASSERT_TRUE(intersection);
    ASSERT_EQ(intersection->getConnectedLinks().size(), 1U);
    EXPECT_EQ(intersection->getConnectedLinks()[0].linkId, getLinkId(link, kBases));
}

TEST_F(NodeIds, MissingPartsGiveInvalidOrThrow)
{
    link.startNodeLinks.reset();
    EXPECT_FALSE(makeIntersectionId(link, link.startNodeLinks, info, std::nullopt).domainId.isValid());
    link.linkId->referenceBaseIndex = 1;
    EXPECT_FALSE(nodeId({lvt::featureReference(0, 1)}).domainId.isValid());
    // The index has to be valid again, or the range check would return the invalid id before the
    // missing domain part is reached.
    link.linkId->referenceBaseIndex = 0;
    info.referenceBaseList->arrayMember->front().domainPart1.reset();
    EXPECT_THROW(nodeId({lvt::featureReference(0, 1)}), zu::com::bad_optional_access);
}

TEST_F(NodeIds, IntersectionListsNodeLinksThenTheLinkAtTheNodePoint)
{
    // 0x20000 is too large for a link id. Its entry still stays in the list, with the invalid id,
    // so the count and order of the node links are kept.
    const GlobalIntersectionId id = nodeId({lvt::featureReference(0, 5), lvt::featureReference(0, 0x20000)});
    const auto intersection = convertIntersection(link, id, info, LinkEnd::Start);
    ASSERT_TRUE(intersection);
    EXPECT_EQ(intersection->getId(), id);
    // GeoPosition takes the latitude first, the reverse of the order used for coordinates and
    // links here.
    EXPECT_EQ(intersection->getPosition(), GeoPosition(0x0ABCDEF0, 0x12345678));
    const auto& links = intersection->getConnectedLinks();
    ASSERT_EQ(links.size(), 3U);
    EXPECT_EQ(links[0].linkId, toGlobalLinkId(lvt::featureReference(0, 5), kBases));
    EXPECT_FALSE(links[1].linkId.domainId.isValid());
    EXPECT_EQ(links[2].linkId, getLinkId(link, kBases));

    // A first point without latitude throws, while a shape without points gives no intersection.
    // The points must be cleared last, since the first step needs one.
    link.shapePoints->arrayMember->front().latitude.reset();
    EXPECT_THROW(convertIntersection(link, id, info, LinkEnd::Start), zu::com::bad_optional_access);
    link.shapePoints->arrayMember->clear();
    EXPECT_FALSE(convertIntersection(link, id, info, LinkEnd::Start));
}

}  // namespace
}  // namespace hybridmap::testing
