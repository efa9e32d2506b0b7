// Link groups into lane groups: numbers and ids, link ranges over stored shapes, back references
// and associations.
#include "hybridmap/lanes/test/LaneMapFixture.h"

namespace hybridmap::testing {
namespace {

using Error = LaneConversionError;

std::uint64_t bit(Error error) { return 1ULL << static_cast<unsigned>(error); }

// Stores links 12 and 13 for each test. A test that needs a link without a stored shape uses
// another number, such as 40.
class LaneGroupTest : public LaneMapFixture {
protected:
    LaneGroupTest() { storeLinks({12, 13}); }

    /// Converts with lists for the given links; the lists are local, not pooled.
    std::uint64_t convert(const lvm2::DT_laneLayer_struct& layer, const std::vector<std::uint16_t>& links)
    {
        // The targets hold raw pointers into the lists, so both are rebuilt together. References
        // obtained from infosOf before this call are invalid afterwards.
        targets.clear();
        lists.clear();
        for (std::uint16_t n : links) {
            // Each list has its own allocation, so the pointer in targets stays valid while the
            // vector grows.
            lists.emplace_back(std::make_unique<LinkLaneInfoList>());
            targets.emplace(linkIdOf(n), lists.back().get());
        }
        return laneConverter.convert(layer, targets);
    }

    // The link must be one of those given to the latest convert call.
    const std::vector<LinkLaneInfo, LinkLaneInfoAllocator>& infosOf(std::uint16_t n)
    {
        return targets.at(linkIdOf(n))->infos;
    }

    ara::log::testing::CaptureSink quiet{ara::log::LogLevel::kFatal};
    TargetMap targets;
    std::vector<std::unique_ptr<LinkLaneInfoList>> lists;
};

// The feature number is 12 << 16 | 7 = 786439: its low 16 bits give lane group 7 and the bits
// above give link 12. The part holds the prefix 0xAABBCCDD and then the link number, both low byte
// first, and the extra byte 1.
TEST_F(LaneGroupTest, NumbersAndTheLinkPartId)
{
    const lvm2::DT_laneLayer_struct layer = laneLayer({linkGroup(12, 7, {lane(1)})});
    const auto result = laneConverter.convertLinkGroup(layer.linkGroups->front(), layer.layerInfo->referenceBaseList);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->second.laneGroupNumber, 7);
    const auto& feature = result->first.roadFeatureId.roadFeatureId;
    EXPECT_EQ(feature.bytes(), (std::array<std::uint8_t, 7>{0xDD, 0xCC, 0xBB, 0xAA, 0x0C, 0x00, 1}));
    EXPECT_EQ(result->first.direction, 1);
    EXPECT_TRUE(result->first.roadFeatureId.domainId.isValid());
    EXPECT_EQ(linkIdOfPart(result->first), linkIdOf(12));
    // Without link ranges the group keeps the empty range, with its start above its end.
    EXPECT_EQ(result->second.range.from, 65535);
    EXPECT_EQ(result->second.range.to, 0);
    EXPECT_EQ(laneConverter.errors(), 0U);
}

// Each case removes one thing that the identity depends on and expects one particular error bit.
// The layer has a single reference base, so index 1 is already out of range.
TEST_F(LaneGroupTest, LinkGroupsWithoutIdentityDoNotConvert)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        void (*breakIt)(lvm2::DT_laneLayer_struct&);
        std::uint64_t errors;
    };
    const Case cases[] = {
        {"no reference", [](lvm2::DT_laneLayer_struct& l) { l.linkGroups->front().linkReference.reset(); },
         bit(Error::InvalidLaneLayer)},
        {"no number", [](lvm2::DT_laneLayer_struct& l) { l.linkGroups->front().linkReference->featureNumber.reset(); },
         bit(Error::IdConversion)},
        {"index out of range",
         [](lvm2::DT_laneLayer_struct& l) { l.linkGroups->front().linkReference->referenceBaseIndex = 1; },
         bit(Error::MissingMetadata)},
        {"base without prefix",
         [](lvm2::DT_laneLayer_struct& l) {
             l.layerInfo->referenceBaseList->arrayMember->front().linkIdPrefix.reset();
         },
         bit(Error::IdConversion)},
        {"no bases", [](lvm2::DT_laneLayer_struct& l) { l.layerInfo->referenceBaseList.reset(); },
         bit(Error::InvalidLaneLayer)},
    };
    for (const Case& c : cases) {
        // The layer is built anew because breakIt damages it, and the converter is new because its
        // error bits add up.
        lvm2::DT_laneLayer_struct layer = laneLayer({linkGroup(12, 7, {lane(1)})});
        c.breakIt(layer);
        LaneConverter converter;
        EXPECT_FALSE(converter.convertLinkGroup(layer.linkGroups->front(), layer.layerInfo->referenceBaseList))
            << c.name;
        EXPECT_EQ(converter.errors(), c.errors) << c.name;
    }
}

// Fractions turn into indexes of the stored shape, whose last index is 2. A start of 0.5 gives
// index 1, while an end of 0.49 stays at 0 instead of rounding up to 1. The lanes carry the same
// range as their group, and a single link range produces no back references.
TEST_F(LaneGroupTest, OneLinkRangeGivesTheShapeIndexRange)
{
    struct Case {
        float start;
        float end;
        unsigned short from;
        unsigned short to;
    };
    for (const Case& c : {Case{0.0f, 1.0f, 0, 2}, Case{0.5f, 1.0f, 1, 2}, Case{0.0f, 0.49f, 0, 0}}) {
        const auto layer = laneLayer({linkGroup(12, 7, {lane(1)}, {linkRange(12, c.start, c.end)})});
        EXPECT_EQ(convert(layer, {12}), 0U);
        ASSERT_EQ(infosOf(12).size(), 1U);
        const auto& group = infosOf(12).front().laneGroups.front();
        EXPECT_EQ(group.range.from, c.from);
        EXPECT_EQ(group.range.to, c.to);
        EXPECT_EQ(group.lanes.front().laneGroupRangeStart, c.from);
        EXPECT_EQ(group.lanes.front().laneGroupRangeEnd, c.to);
        EXPECT_TRUE(group.ownLinkRanges.empty());
    }
    // The three conversions above count as one use of link 12 each.
    EXPECT_EQ(lifetime.useCount(linkIdOf(12)), 3);
}

// Link 40 was not stored, so no shape is found. That yields the empty range, and unlike a missing
// lifetime it sets no error bit.
TEST_F(LaneGroupTest, ALinkRangeOnALinkOutsideTheLifetimeIsEmptyWithoutACode)
{
    const auto layer = laneLayer({linkGroup(12, 7, {}, {linkRange(40)})});
    EXPECT_EQ(convert(layer, {12}), 0U);
    const auto& range = infosOf(12).front().laneGroups.front().range;
    EXPECT_EQ(range.from, 65535);
    EXPECT_EQ(range.to, 0);
}

// A missing fraction and a missing lifetime share one error code. The lifetime is removed only
// after the first check, so that the absent fraction alone causes that error.
TEST_F(LaneGroupTest, LinkRangesWithoutFractionsOrLifetime)
{
    auto layer = laneLayer({linkGroup(12, 7, {}, {linkRange(12)})});
    (*layer.linkGroups->front().linkRanges->arrayMember)[0].endFraction.reset();
    EXPECT_EQ(convert(layer, {12}), bit(Error::MissingGeoLine));
    laneConverter.setLifetime(nullptr);
    EXPECT_EQ(convert(laneLayer({linkGroup(12, 7, {}, {linkRange(12)})}), {12}), bit(Error::MissingGeoLine));
}

// The group's own shape range comes from its first link range, 0.5 to 1.0 on link 12. The second
// one puts an entry into the list of link 13 that holds no lane group, only a reference to lane
// group 7 with the indexes 0 to 1 that the fractions 0.0 to 0.5 cover there.
TEST_F(LaneGroupTest, FurtherLinkRangesAddBackReferences)
{
    const auto layer = laneLayer({linkGroup(12, 7, {}, {linkRange(12, 0.5f, 1.0f), linkRange(13, 0.0f, 0.5f)})});
    EXPECT_EQ(convert(layer, {12, 13}), 0U);
    const auto& group = infosOf(12).front().laneGroups.front();
    ASSERT_EQ(group.ownLinkRanges.size(), 1U);
    ASSERT_EQ(group.otherLinkRanges.size(), 1U);
    EXPECT_EQ(linkIdOfPart(group.ownLinkRanges[0]), linkIdOf(12));
    EXPECT_EQ(linkIdOfPart(group.otherLinkRanges[0]), linkIdOf(13));
    EXPECT_EQ(group.range.from, 1);
    ASSERT_EQ(infosOf(13).size(), 1U);
    const LinkLaneInfo& other = infosOf(13).front();
    EXPECT_TRUE(other.laneGroups.empty());
    EXPECT_EQ(other.direction, 1);
    ASSERT_EQ(other.linkReferences.size(), 1U);
    EXPECT_EQ(other.linkReferences[0].laneGroupNumber, 7);
    EXPECT_EQ(other.linkReferences[0].range.from, 0);
    EXPECT_EQ(other.linkReferences[0].range.to, 1);

    // With no list for link 13 the back reference has nowhere to go, which is an error. This call
    // also rebuilds the lists, so group and other must not be used after it.
    EXPECT_EQ(convert(layer, {12}), bit(Error::LaneDataNotAllocated));
}

// Types 1 and 2 pass through. Type 7 becomes 3 without an error, while an absent type also becomes
// 3 but sets a bit, so only errors() separates the two.
TEST_F(LaneGroupTest, AssociationTypes)
{
    using Type = decltype(lvm2::DT_laneGroupAssociation_struct{}.associationType)::value_type;
    struct Case {
        std::optional<std::uint32_t> type;
        std::uint8_t expected;
        std::uint64_t errors;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 2, 0}, Case{7, 3, 0}, Case{std::nullopt, 3,
                                                                           bit(Error::InvalidAssociationType)}}) {
        lvm2::DT_laneGroupAssociation_struct association;
        if (c.type) {
            association.associationType.emplace().value = Type::Enum(*c.type);
        }
        // The number 0x00090004 names lane group 4 on link 9, and the false flag gives direction
        // 2.
        association.linkGroupReferences =
            lvt::listOf<lvm2::DT_featureReferenceList_struct>({lvt::featureReference(0, 0x00090004, false)});
        LaneConverter converter;
        const auto result = converter.convertAssociations(
            lvt::listOf<lvm2::DT_laneGroupAssociationList_struct>({association}),
            lvt::listOf<lvm2::DT_referenceBaseList_struct>({defaultBase()}));
        ASSERT_EQ(result.size(), 1U);
        EXPECT_EQ(result[0].associationType, c.expected);
        EXPECT_EQ(result[0].laneGroupNumber, 4);
        EXPECT_EQ(result[0].direction, 2);
        // Byte 4 holds the lane group number 4 here, not the link number 9, unlike in the link
        // part of a link group.
        EXPECT_EQ(result[0].roadFeatureId[4], 4);
        EXPECT_EQ(converter.errors(), c.errors);
    }
    // An association with an empty reference list adds no entry and is reported as missing.
    lvm2::DT_laneGroupAssociation_struct empty;
    empty.linkGroupReferences = lvt::listOf<lvm2::DT_featureReferenceList_struct>({});
    LaneConverter converter;
    EXPECT_TRUE(converter
                    .convertAssociations(lvt::listOf<lvm2::DT_laneGroupAssociationList_struct>({empty}),
                                         lvt::listOf<lvm2::DT_referenceBaseList_struct>({defaultBase()}))
                    .empty());
    EXPECT_EQ(converter.errors(), bit(Error::MissingAssociation));
}

}  // namespace
}  // namespace hybridmap::testing
