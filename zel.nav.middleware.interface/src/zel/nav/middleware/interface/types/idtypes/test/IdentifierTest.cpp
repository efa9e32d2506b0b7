// Identifier types: unset form, validity, visitor parameters, equality and ordering.
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/idtypes/test/IdTestSupport.h"
#include "zel/nav/middleware/interface/types/metadata/AreaId.h"
#include "zel/nav/middleware/interface/types/metadata/TimeZoneId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace test {
namespace {

using ::testing::ElementsAre;
using common::GlobalRoadFeatureId;
using common::RoadFeatureId;
using metadata::AreaId;
using metadata::TimeZoneId;
using routing::GlobalIntersectionId;
using routing::GlobalLinkId;
using routing::LinkId;

// Checks the identifier types through their public surface: raw bytes, the validity flag, what
// accept() hands to a visitor, and the comparison operators. Plain ids are tested first, then
// global ids, which pair a domain with a local id and let the domain's validity decide how much of
// the pair counts. RecordingSerializer keeps one entry per visited id, so the visitor tests read
// results by position in the order of the accept() calls.
TEST(IdentifierTest, DefaultFormsAreUnset) {
    DomainId domain;
    EXPECT_FALSE(domain.isValid());
    // The ninth byte holds the flags; with its low bit clear the domain is invalid.
    EXPECT_THAT(domain.bytes(), ElementsAre(0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x00));
    EXPECT_THAT(RoadFeatureId().bytes(), ElementsAre(0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x00));
    EXPECT_THAT(LinkId().bytes(), ElementsAre(0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE));
    // A LinkId has no flag byte, so it reports valid even with unset bytes. For a global id, the
    // domain is what tells whether it is set.
    EXPECT_TRUE(LinkId().isValid());
    const GlobalLinkId global;
    EXPECT_FALSE(global.domainId.isValid());
    EXPECT_EQ(global.linkId, LinkId());
}

// Only bit 0 of the flag byte may change: 0x06 becomes 0x07 when set valid and returns to 0x06
// when cleared.
TEST(IdentifierTest, SetValidKeepsOtherFlagBits) {
    DomainId domain;
    domain[8] = 0x06;
    domain.setValid();
    EXPECT_EQ(domain[8], 0x07);
    EXPECT_TRUE(domain.isValid());
    domain.setValid(false);
    EXPECT_EQ(domain[8], 0x06);
    EXPECT_FALSE(domain.isValid());
}

TEST(IdentifierTest, HandsItsByteRangeAndFlagsToVisitors) {
    RecordingSerializer recorder;
    DomainId().accept(recorder);
    LinkId().accept(recorder);
    routing::IntersectionId().accept(recorder);
    RoadFeatureId().accept(recorder);
    AreaId().accept(recorder);
    TimeZoneId().accept(recorder);
    struct Expected {
        std::size_t size;
        bool hasValidFlag;
        bool hasExtraByte;
    };
    // Sizes include the flag or extra byte: a domain is 8 + 1 = 9 bytes, an area 2 + 1 = 3. The
    // rows follow the order of the accept() calls above.
    const Expected expected[] = {{9, true, false}, {6, false, false}, {6, false, false},
                                 {7, false, true}, {3, false, true},  {1, false, false}};
    // Must stop the test on a mismatch, since the loop indexes visits by the length of expected.
    ASSERT_EQ(recorder.visits.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.visits[i].bytes.size(), expected[i].size);
        EXPECT_EQ(recorder.visits[i].hasValidFlag, expected[i].hasValidFlag);
        EXPECT_EQ(recorder.visits[i].hasExtraByte, expected[i].hasExtraByte);
    }
}

TEST(IdentifierTest, GlobalIdHandsLocalPartOnlyWithValidDomain) {
    RecordingSerializer recorder;
    GlobalLinkId().accept(recorder);
    EXPECT_EQ(recorder.visits.size(), 1u);
    // The recorder still holds the first id's single domain visit, so this domain and link bring
    // the total to 3 and the link lands at index 2.
    sampleLinkId().accept(recorder);
    ASSERT_EQ(recorder.visits.size(), 3u);
    EXPECT_THAT(recorder.visits[2].bytes, ElementsAre(0x10, 0x11, 0x12, 0x13, 0x14, 0x15));
}

TEST(IdentifierTest, InvalidDomainsAreEqualWhateverTheirBytes) {
    GlobalLinkId a{DomainId(), linkOf(0x20)};
    GlobalLinkId b{validDomain(0x40), linkOf(0x20)};
    // The domain bytes stay different from those of a; clearing the flag alone takes them out of
    // the comparison.
    b.domainId.setValid(false);
    EXPECT_EQ(a, b);
    // The link part still counts when both domains are invalid.
    b.linkId[5] = 0;
    EXPECT_NE(a, b);
    EXPECT_NE(sampleLinkId(), (GlobalLinkId{validDomain(0x02), linkOf(0x10)}));
    EXPECT_EQ(sampleLinkId(), sampleLinkId());
}

TEST(IdentifierTest, RoadFeaturesCompareTheirExtraByte) {
    GlobalRoadFeatureId a{validDomain(1), RoadFeatureId()};
    GlobalRoadFeatureId b = a;
    EXPECT_EQ(a, b);
    // Domain and feature bytes stay the same, so the extra byte alone must make the ids differ.
    b.roadFeatureId.setExtraByte(3);
    EXPECT_NE(a, b);
}

TEST(IdentifierTest, OrderingPutsInvalidDomainsFirstThenUnsignedBytes) {
    GlobalLinkId invalidHigh{DomainId(), linkOf(0x90)};
    // Its domain bytes start higher than the unset 0xEE, yet it must sort before invalidHigh:
    // between invalid domains the link bytes decide, 0x01 before 0x90.
    GlobalLinkId invalidLow{validDomain(0xF0), linkOf(0x01)};
    invalidLow.domainId.setValid(false);
    // The high link byte checks that, between valid ids, the domain is compared before the link.
    const GlobalLinkId validLow{validDomain(0x01), linkOf(0xF0)};
    const GlobalLinkId validHigh{validDomain(0x80), linkOf(0x00)};  // 0x80 above 0x01 unsigned
    const GlobalLinkId validHighLink{validDomain(0x80), linkOf(0x01)};

    const GlobalLinkId ordered[] = {invalidLow, invalidHigh, validLow, validHigh, validHighLink};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        SCOPED_TRACE(i);
        // Testing both directions shows a strict order, which std::map relies on.
        EXPECT_TRUE(ordered[i] < ordered[i + 1]);
        EXPECT_FALSE(ordered[i + 1] < ordered[i]);
    }
    // Equal ids (invalid domains with different bytes) are one key.
    std::map<GlobalLinkId, int> byId;
    byId[GlobalLinkId{DomainId(), linkOf(0x01)}] = 1;
    // Finds the entry made above, as both domains are invalid and the links match, so 1 is
    // overwritten by 2.
    byId[invalidLow] = 2;
    EXPECT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId.begin()->second, 2);
}

TEST(IdentifierTest, IntersectionIdsOrderLikeLinkIds) {
    const GlobalIntersectionId invalid{DomainId(), routing::IntersectionId()};
    GlobalIntersectionId valid{validDomain(0x01), routing::IntersectionId()};
    EXPECT_TRUE(invalid < valid);
    EXPECT_FALSE(valid < invalid);
    GlobalIntersectionId later = valid;
    // Unset bytes are 0xEE, so 0xEF in the first byte is the smallest step up.
    later.intersectionId[0] = 0xEF;
    EXPECT_TRUE(valid < later);
}

}  // namespace
}}  // namespace idtypes::test
}}}}}  // namespace zel::nav::middleware::interface::types
