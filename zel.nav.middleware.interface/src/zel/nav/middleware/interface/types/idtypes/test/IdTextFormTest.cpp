// Text form of identifiers: printing, reading, the legacy form and the read errors.
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/idtypes/string/StringDeserializer.h"
#include "zel/nav/middleware/interface/types/idtypes/string/StringSerializer.h"
#include "zel/nav/middleware/interface/types/idtypes/test/IdTestSupport.h"
#include "zel/nav/middleware/interface/types/metadata/AreaId.h"
#include "zel/nav/middleware/interface/types/metadata/TimeZoneId.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using zel::common::errors::InvalidArgumentException;
using common::GlobalRoadFeatureId;
using common::RoadFeatureId;
using routing::GlobalLinkId;
using routing::LinkId;

// Checks the identifier text in both directions, with textOf and readInto using a fresh serializer
// or deserializer for each text. readInto turns the exception into its message, so success and
// failure are both compared as strings. In the sample the domain bytes 01..08 print as two words,
// each with its high half first, and the link bytes 10..15 as a word and the half word 1514. The
// domain's flag byte is not printed.
constexpr char kSampleText[] = "3x0403:0201:0807:0605:1312:1110:1514";

template <typename Id>
std::string textOf(const Id& id) {
    std::ostringstream out;
    auto serializer = string::createStringSerializer(out);
    id.accept(*serializer);
    return out.str();
}

/// Reads `id` from `text`; returns the message of the InvalidArgumentException thrown, or "".
template <typename Id>
std::string readInto(const std::string& text, Id& id) {
    std::istringstream in(text);
    auto deserializer = string::createStringDeserializer(in);
    try {
        id.accept(*deserializer);
    } catch (const InvalidArgumentException& e) {
        const std::string what = e.what();
        // Keeps the first line of the message; without a line break find returns npos and substr
        // keeps the whole text.
        return what.substr(0, what.find('\n'));
    }
    return "";
}

TEST(IdTextFormTest, PrintsGroupsOfEachIdentifierKind) {
    EXPECT_EQ(textOf(sampleLinkId()), kSampleText);
    std::ostringstream out;
    // The stream operator has to give the same text as a serializer used directly.
    out << sampleLinkId();
    EXPECT_EQ(out.str(), kSampleText);

    RoadFeatureId feature(RoadFeatureId::Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x0a});
    // Seven bytes split into a word, a half word and a single byte, which prints with two digits.
    EXPECT_EQ(textOf(feature), "3x1312:1110:1514:0a");
    EXPECT_EQ(textOf(metadata::AreaId(metadata::AreaId::Bytes{0x01, 0x02, 0x03})), "3x0201:03");
    EXPECT_EQ(textOf(metadata::TimeZoneId(metadata::TimeZoneId::Bytes{0xab})), "3xab");
    std::ostringstream roadFeature;
    roadFeature << GlobalRoadFeatureId{validDomain(0x01), feature};
    // The local part continues the domain's text after a separator, without a second header.
    EXPECT_EQ(roadFeature.str(), "3x0403:0201:0807:0605:1312:1110:1514:0a");
}

TEST(IdTextFormTest, KeepsTheStreamFormatExceptTheFill) {
    std::ostringstream out;
    out << std::uppercase;
    out << sampleLinkId() << ' ' << 255;
    // 255 printed in decimal shows that the base was restored; in hexadecimal it would read "FF".
    EXPECT_EQ(out.str(), std::string(kSampleText) + " 255");
    // The fill is the one setting that stays changed, so callers that pad their own output must
    // set it again.
    EXPECT_EQ(out.fill(), '0');
    std::ostringstream upper;
    upper << std::uppercase << GlobalLinkId{validDomain(0xA0), linkOf(0xB0)};
    // Uppercase comes from the caller's stream and reaches the digits; the "x" of the header is
    // fixed text and stays lowercase.
    EXPECT_EQ(upper.str(), "3xA3A2:A1A0:A7A6:A5A4:B3B2:B1B0:B5B4");
}

TEST(IdTextFormTest, InvalidDomainPrintsOnlyTheInvalidText) {
    std::ostringstream out;
    out << GlobalLinkId{DomainId(), linkOf(0x10)};
    // The link has bytes of its own but must not appear after an invalid domain.
    EXPECT_EQ(out.str(), "[INVALID ID]");

    // The header still comes before the next valid identifier of the same serializer.
    std::ostringstream both;
    auto serializer = string::createStringSerializer(both);
    DomainId().accept(*serializer);
    validDomain(0x01).accept(*serializer);
    linkOf(0x10).accept(*serializer);
    // No separator stands between the invalid text and the header, since the invalid text does not
    // count as a first identifier.
    EXPECT_EQ(both.str(), std::string("[INVALID ID]") + kSampleText);
}

TEST(IdTextFormTest, ReadsBackWhatItPrints) {
    GlobalLinkId id;
    EXPECT_EQ(readInto(kSampleText, id), "");
    EXPECT_EQ(id, sampleLinkId());
    // The flag is not part of the text, so this 0x01 was set by the reader.
    EXPECT_EQ(id.domainId[8], 0x01);

    DomainId domain;
    EXPECT_EQ(readInto("3x0403:0201:0807:0605", domain), "");
    EXPECT_THAT(domain.bytes(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 1));

    RoadFeatureId feature;
    // Digits are accepted in either case, although the serializer writes lowercase by default.
    EXPECT_EQ(readInto("3x1312:1110:1514:0A", feature), "");
    EXPECT_THAT(feature.bytes(), ElementsAre(0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x0a));
    metadata::AreaId area;
    EXPECT_EQ(readInto("3x0201:03", area), "");
    EXPECT_THAT(area.bytes(), ElementsAre(1, 2, 3));
}

TEST(IdTextFormTest, WidensTheLegacyDomain) {
    DomainId domain;
    EXPECT_EQ(readInto("2x0403:0201:0605", domain), "");
    // The legacy text carries six domain bytes. The first four keep their place, 0xFF 0xFF fills
    // positions 4 and 5, and "0605" lands behind them as 5 and 6, followed by the flag.
    EXPECT_THAT(domain.bytes(), ElementsAre(1, 2, 3, 4, 0xFF, 0xFF, 5, 6, 1));

    GlobalLinkId id;
    EXPECT_EQ(readInto("2x0403:0201:0605:1312:1110:1514", id), "");
    EXPECT_THAT(id.domainId.bytes(), ElementsAre(1, 2, 3, 4, 0xFF, 0xFF, 5, 6, 1));
    // The widening concerns the domain alone; the link groups after it read as in the current
    // form.
    EXPECT_EQ(id.linkId, linkOf(0x10));
}

TEST(IdTextFormTest, FailedLegacyReadLeavesTheWholeDomainUnset) {
    DomainId domain = validDomain(0x30);
    // The second half of the word has two of its four characters, so the fixed-length read fails.
    EXPECT_EQ(readInto("2x0403:02", domain), "String in stream buffer has invalid size.");
    // Comparing bytes() checks all nine bytes, including the two positions a legacy text does not
    // carry.
    EXPECT_EQ(domain.bytes(), DomainId().bytes());
}

TEST(IdTextFormTest, InvalidTextResetsTheIdentifierAndReadsNothingMore) {
    GlobalLinkId id{validDomain(0x01), linkOf(0x10)};
    // The invalid text is a proper value, not an error, so no exception is expected.
    EXPECT_EQ(readInto("[INVALID ID]", id), "");
    EXPECT_EQ(id.domainId.bytes(), DomainId().bytes());
    EXPECT_EQ(id.linkId, linkOf(0x10));

    // A further identifier visited by the same reader keeps its bytes.
    std::istringstream in("[INVALID ID]");
    auto deserializer = string::createStringDeserializer(in);
    DomainId domain = validDomain(0x01);
    LinkId link = linkOf(0x10);
    domain.accept(*deserializer);
    // A GlobalLinkId with an invalid domain would not visit its link. Here the link is visited
    // directly, so the reader's own m_identifierPresent has to protect it.
    link.accept(*deserializer);
    EXPECT_FALSE(domain.isValid());
    EXPECT_EQ(link, linkOf(0x10));
}

// A text to be read as a GlobalLinkId, and the first line of the message it must cause.
struct ReadErrorCase {
    const char* text;
    const char* message;
};

class IdTextReadErrorTest : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(IdTextReadErrorTest, ThrowsItsMessageAndResets) {
    // Both parts start out set, so a part equal to its default afterwards must have been reset by
    // the failed read.
    GlobalLinkId id = sampleLinkId();
    EXPECT_EQ(readInto(GetParam().text, id), GetParam().message);
    // Whichever part was being read is unset.
    const bool domainReset = id.domainId.bytes() == DomainId().bytes();
    const bool linkReset = id.linkId == LinkId();
    // A bad header or domain resets the domain. A failure in the link resets the link and leaves
    // the finished domain alone.
    EXPECT_TRUE(domainReset || linkReset);
}

// The message depends on how far reading gets. "[INVALID XX]" has all twelve characters and fails
// the comparison, while "[INVALID" runs out before its last ten are read. A text ending after the
// domain lacks the separator that the link expects, and one ending inside a group has an invalid
// size.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdTextReadErrorTest,
    ::testing::Values(
        ReadErrorCase{"0403:0201:0807:0605", "Invalid ID string in stream buffer, missing header."},
        ReadErrorCase{"", "Invalid ID string in stream buffer, missing header."},
        ReadErrorCase{"[INVALID XX]", "Invalid string for uninitialized ID in stream buffer."},
        ReadErrorCase{"[INVALID", "String in stream buffer has invalid size."},
        ReadErrorCase{"3x0403:0201:0807:0605;1312:1110:1514",
                      "Invalid ID string in stream buffer, missing \":\"."},
        ReadErrorCase{"3x0403:0201:0807:0605", "Invalid ID string in stream buffer, missing \":\"."},
        ReadErrorCase{"3x0403-0201:0807:0605", "Invalid ID string in stream buffer, missing \":\"."},
        ReadErrorCase{"3x0403:0201:0807:06", "String in stream buffer has invalid size."},
        ReadErrorCase{"3x0403:0201:0807:0605:1312:1110:15",
                      "String in stream buffer has invalid size."}));

// The separator before the link is read as part of the link's own visit. The domain was complete
// by then and stays valid, so callers can be left with a new domain and an unset link.
TEST(IdTextFormTest, MissingSeparatorBetweenDomainAndLinkResetsTheLink) {
    GlobalLinkId id = sampleLinkId();
    EXPECT_EQ(readInto("3x0403:0201:0807:0605-1312:1110:1514", id),
              "Invalid ID string in stream buffer, missing \":\".");
    EXPECT_TRUE(id.domainId.isValid());
    EXPECT_EQ(id.linkId, LinkId());
}

// Groups are read at their full width whatever they contain, so the separators stay in step and
// odd characters raise no error; they just end the number. "xy78" has no leading digit and gives
// 0.
TEST(IdTextFormTest, NonHexCharactersEndAGroup) {
    LinkId link;
    EXPECT_EQ(readInto("3x12zz:3456:xy78", link), "");
    // The first group reads as 0x12 (leading digits of "12zz3456"), the rest as 0.
    EXPECT_THAT(link.bytes(), ElementsAre(0x12, 0, 0, 0, 0, 0));
}

}  // namespace
}}  // namespace idtypes::test
}}}}}  // namespace zel::nav::middleware::interface::types
