// Text forms of GeoPosition: degree-minute-second splits and strings, printing and reading, the
// web-map link and the coordinate parser.
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace test {
namespace {

using zel::common::errors::InvalidArgumentException;

/// The first line of an exception's text (its message).
std::string messageOf(const std::exception& e) {
    // The text of the exception continues after the message, so it is cut at the first line break;
    // without one the whole text is returned.
    const std::string what = e.what();
    return what.substr(0, what.find('\n'));
}

TEST(GeoPositionTextTest, SplitsIntoDegreesMinutesSeconds) {
    std::int16_t d = 0;
    std::uint16_t m = 0;
    double s = 0;
    // The sign is carried by the degrees alone: minutes and seconds are magnitudes, so -12.5 is
    // -12 and 30, not -13 and 30.
    GeoPosition::toDegMinSec(-12.5, d, m, s);
    EXPECT_EQ(d, -12);
    EXPECT_EQ(m, 30);
    EXPECT_NEAR(s, 0.0, 1e-9);
    // Nothing is rounded up when splitting: 0.9999 degrees are 59.994 minutes, and the remaining
    // 0.994 are 59.64 seconds.
    GeoPosition::toDegMinSec(52.9999, d, m, s);
    EXPECT_EQ(d, 52);
    EXPECT_EQ(m, 59);
    EXPECT_NEAR(s, 59.64, 1e-6);

    // The tolerance is wider here because the stored latitude was cut to whole units, and one unit
    // is about 0.0003 seconds.
    GeoPosition(52.52, 13.405).getLatitudeDegMinSec(d, m, s);
    EXPECT_EQ(d, 52);
    EXPECT_EQ(m, 31);
    EXPECT_NEAR(s, 12.0, 1e-3);
}

// One call of formatDegMinSec. The first of the two letters marks positive values and the second
// negative ones; null letters ask for a minus sign instead. The precision is the number of
// decimals of the seconds.
struct FormatCase {
    const char* letters;
    std::uint16_t precision;
    double value;
    const char* text;
};

// Seconds are rounded to the asked precision before the text is built, and a result of 60 is
// carried on: 52^59'59.64" without decimals becomes 52^59'60", then 52^60', then 53^0'0". At three
// decimals 59.9996 carries as well. Degrees are padded to three places with letters and to four
// without, which leaves room for the sign.
TEST(GeoPositionTextTest, FormatsFixedWidthsAndCarriesRoundedSeconds) {
    const FormatCase cases[] = {
        {nullptr, 0, 52.9999, "  53^ 0' 0\""},
        {"EW", 0, -13.4, " 13^24' 0\"W"},
        {nullptr, 0, -13.4, " -13^24' 0\""},
        {"NS", 3, 10 + (5 + 59.9996 / 60) / 60, " 10^ 6' 0.000\"N"},
        {"NS", 1, 1 + (2 + 3.2 / 60) / 60, "  1^ 2' 3.2\"N"},
        {"NS", 5, -(1 + 30.0 / 60), "  1^30' 0.00000\"S"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GeoPosition::formatDegMinSec(c.letters, c.precision, c.value), c.text);
    }
    // These two add the letters by themselves: N and S for latitude, E and W for longitude.
    EXPECT_EQ(GeoPosition(52.5, 13.25).getLatitudeString(2), " 52^30' 0.00\"N");
    EXPECT_EQ(GeoPosition(52.5, -13.25).getLongitudeString(0), " 13^15' 0\"W");
}

// The printed form has whole seconds, so reading it back gives the position of those seconds, not
// the original units. That is why equality is checked against a position built from 12 and 18
// seconds, and the original within 3100 cm, about one second of latitude.
TEST(GeoPositionTextTest, PrintsAndReadsBackToTheWholeSecond) {
    std::ostringstream out;
    out << GeoPosition(52.52, 13.405);
    EXPECT_EQ(out.str(), "GeoPosition [Lat:52^31'12\", Lon:13^24'18\"]");

    std::istringstream in(out.str());
    GeoPosition read;
    in >> read;
    EXPECT_TRUE(in);
    EXPECT_EQ(read, GeoPosition(std::int16_t{52}, 31, 12.0, std::int16_t{13}, 24, 18.0));
    EXPECT_LT(read.getDistance(GeoPosition(52.52, 13.405)).getCount(), 3100);  // within a second
}

// Between -1 and 0 degrees the whole degrees are zero and an integer can't hold a negative zero.
// The sign has to be printed as -0 and taken from the text when reading, or -0.5 would come back
// as 0.5.
TEST(GeoPositionTextTest, EverySignPrintsAndReadsBackToTheSameSecond) {
    struct Case {
        double latitude;
        double longitude;
        const char* printed;  // null: only the read-back is checked
    };
    const Case cases[] = {
        {-0.5, -0.12, "GeoPosition [Lat:-0^30'0\", Lon:-0^7'12\"]"},
        {0.5, 0.12, "GeoPosition [Lat:0^30'0\", Lon:0^7'12\"]"},
        {-0.5, 0.12, "GeoPosition [Lat:-0^30'0\", Lon:0^7'12\"]"},
        {0.5, -0.12, "GeoPosition [Lat:0^30'0\", Lon:-0^7'12\"]"},
        {-0.9999, -179.9999, nullptr},
        {-1.25, 0.0001, nullptr},
        {-0.0002, -0.0003, nullptr},
        {89.9999, 179.9999, nullptr},
        {-89.99999, -0.99999, nullptr},
    };
    // Printing rounds to the nearest second, so at most half a second is lost.
    constexpr double kHalfSecond = 0.5 / 3600.0;
    // Two more units allow for the fraction dropped each time degrees are turned into units, once
    // for the original and once for the value read.
    constexpr double kSlack = 2 * GeoPosition::kDegreesPerUnit;
    for (const Case& c : cases) {
        const GeoPosition position(c.latitude, c.longitude);
        std::ostringstream out;
        out << position;
        SCOPED_TRACE(out.str());
        if (c.printed != nullptr) {
            EXPECT_EQ(out.str(), c.printed);
        }
        std::istringstream in(out.str());
        GeoPosition read;
        in >> read;
        // Stops this test if the read failed, as comparing the untouched default position would
        // only add misleading failures.
        ASSERT_TRUE(in);
        EXPECT_NEAR(read.getLatitudeInDegrees(), position.getLatitudeInDegrees(), kHalfSecond + kSlack);
        EXPECT_NEAR(read.getLongitudeInDegrees(), position.getLongitudeInDegrees(), kHalfSecond + kSlack);
    }
}

// The sign has to survive both a zero degree part and a carry: -(59'59.9") without decimals rounds
// up to -1^0'0". With letters the sign becomes S or W and the degrees are printed as plain 0.
TEST(GeoPositionTextTest, LetterlessFormKeepsTheSignBelowOneDegree) {
    const FormatCase cases[] = {
        {nullptr, 0, -0.5, "  -0^30' 0\""},
        {nullptr, 1, -0.12, "  -0^ 7'12.0\""},
        {nullptr, 0, 0.5, "   0^30' 0\""},
        {nullptr, 0, -(59 + 59.9 / 60) / 60, "  -1^ 0' 0\""},
        {"NS", 0, -0.5, "  0^30' 0\"S"},
        {"EW", 0, -0.12, "  0^ 7'12\"W"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GeoPosition::formatDegMinSec(c.letters, c.precision, c.value), c.text);
    }
}

// The reader accepts just the printed form, with Lat before Lon and square brackets. A text that
// ends too early is reported as a wrong size, one with other characters as an unknown string.
TEST(GeoPositionTextTest, ReadingRejectsOtherTexts) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"GeoPosition [Lon:13^24'18\", Lat:52^31'12\"]", "unknownString"},
                          {"GeoPosition (Lat:52^31'12\", Lon:13^24'18\"]", "unknownString"},
                          {"GeoPos", "String in stream buffer has invalid size."},
                          {"GeoPosition [Lat:52^31'12\", Lo", "String in stream buffer has invalid size."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        // Starts from a recognisable value so that the last check can show that a failed read
        // leaves the target as it was.
        GeoPosition p(1, 2);
        try {
            in >> p;
            // This failure doesn't end the test, so the check on the target below still runs.
            ADD_FAILURE() << "no exception";
        } catch (const InvalidArgumentException& e) {
            EXPECT_EQ(messageOf(e), c.message);
        }
        EXPECT_EQ(p, GeoPosition(1, 2));
    }
}

TEST(GeoPositionTextTest, WebMapLinkUsesTheConfiguredPrefix) {
    EXPECT_EQ(GeoPosition(52.5, 13.25).getWebMapLink(), "geo:52.5,13.25");
    // The prefix is static and applies to positions in the whole process, so it is set back at the
    // end. Otherwise later tests in the same run would see the changed prefix.
    GeoPosition::setWebMapLinkPrefix("https://maps.example/?q=");
    // The link shows the short decimal -33.9 although the stored value is cut to whole units.
    EXPECT_EQ(GeoPosition(-33.9, 151.2).getWebMapLink(), "https://maps.example/?q=-33.9,151.2");
    GeoPosition::setWebMapLinkPrefix("geo:");
}

// An input text and the position it must give; the comparison is exact, in units.
struct ParseCase {
    const char* text;
    GeoPosition expected;
};

// The direction letter, not the place in the text, tells latitude from longitude, so the pair may
// come in either order. Comma, semicolon and space separate the two, O is read as east like E, the
// minute mark may be missing, and text after the pair is ignored.
TEST(GeoPositionTextTest, ParsesCoordinatePairs) {
    const GeoPosition berlin(std::int16_t{52}, 31, 12.5, std::int16_t{13}, 24, 36.0);
    // The literals with \xf8 are split in two because a hex escape takes all hex digits that
    // follow; joined, it would swallow the 31 of the minutes.
    const ParseCase cases[] = {
        {"52\u00b031\u203212.5\u2033N, 13\u00b024\u203236\u2033E", berlin},
        {"52\u00b031'12.5\"N, 13\u00b024'36\"E", berlin},
        {"13\u00b024\u203236\u2033E;52\u00b031\u203212.5\u2033N", berlin},
        {"52^31'N 13^24'E", GeoPosition(std::int16_t{52}, 31, 0.0, std::int16_t{13}, 24, 0.0)},
        {"52\xf8" "31'N 13\xf8" "24'O", GeoPosition(std::int16_t{52}, 31, 0.0, std::int16_t{13}, 24, 0.0)},
        {"52\u00b031N 13\u00b024E trailing text", GeoPosition(std::int16_t{52}, 31, 0.0, std::int16_t{13}, 24, 0.0)},
        {"33^52'S, 151^12'E", GeoPosition(std::int16_t{-33}, 52, 0.0, std::int16_t{151}, 12, 0.0)},
        // Each coordinate starts from zero: the longitude takes no minutes from the latitude.
        {"52^31'12\"N, 13^E", GeoPosition(std::int16_t{52}, 31, 12.0, std::int16_t{13}, 0, 0.0)},
        // South and west keep their sign below one degree.
        {"0^30'S, 0^15'W", GeoPosition(-0.5, -0.25)},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Wrapping the text in std::string picks the parsing constructor.
        EXPECT_EQ(GeoPosition(std::string(c.text)), c.expected);
    }
}

// Covers a pair without a separator, a letter that is no direction, an empty text, a bare number
// and a letter in front of its number. Each must throw and not give a half-filled position.
TEST(GeoPositionTextTest, UnparsableTextThrowsNamingIt) {
    for (const char* text : {"52\u00b0N13\u00b0E", "52\u00b031\u203212\u2033X, 13\u00b024\u203236\u2033E",
                             "", "52", "N 52^ 13^E"}) {
        SCOPED_TRACE(text);
        try {
            GeoPosition p{std::string(text)};
            // Prints the parsed position so that a text accepted by mistake can be traced.
            ADD_FAILURE() << "parsed as " << p;
        } catch (const InvalidArgumentException& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the text begins with the message. The line break in the expected text makes
            // sure that the message ends right after the quoted input.
            EXPECT_EQ(what.rfind(std::string("Unable to parse geographical coordinate from string \"") +
                                     text + "\"!\n",
                                 0),
                      0u);
        }
    }
}

}  // namespace
}}  // namespace geo::test
}}}}}  // namespace zel::nav::middleware::interface::types
