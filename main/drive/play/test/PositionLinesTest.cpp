/*
 * Checks the text lines made from Positioning records without running a service: each test builds
 * a record in memory, leaves chosen members unset and compares the whole line. A helper supplies a
 * complete position, which the table cases then alter. The last test covers the removal of the
 * time column from a finished line.
 */
#include "drive/play/PositionLines.h"

#include <gtest/gtest.h>

namespace pos::drive {
namespace {

namespace pdt = xog::services::positioning::datatypes;

// The values make the formatting visible: 359.96 rounds up to 360.0 without wrapping to 0.0, while
// 100999999 ns are cut to .100 and not rounded to .101.
pdt::DT_positions_struct fullPosition()
{
    pdt::DT_positions_struct r;
    r.positionType = pdt::PositionType::MapMatched;
    r.messageCounter = 17u;
    r.latitude = 48.12345678;
    r.longitude = -11.5;
    r.heading = 359.96f;
    r.course = 10.0f;  // the held course is not the line's heading
    r.speed2D = 13.889f;
    r.horizontalAccuracy = 2.5f;
    r.preciseLocalTimeSeconds = 1800000010u;
    r.preciseLocalTimeNanoseconds = 100999999u;
    return r;
}

TEST(PositionLines, PositionLineShowsEachMemberOrADash)
{
    struct Case {
        const char* name;
        void (*change)(pdt::DT_positions_struct&);
        const char* line;
    };
    const Case cases[] = {
        {"full", [](pdt::DT_positions_struct&) {},
         "1800000010.100 type 2 counter 17 lat 48.1234568 lon -11.5000000 heading 360.0 speed 13.89 accuracy 2.50"},
        {"no nanoseconds", [](pdt::DT_positions_struct& r) { r.preciseLocalTimeNanoseconds.reset(); },
         "1800000010.000 type 2 counter 17 lat 48.1234568 lon -11.5000000 heading 360.0 speed 13.89 accuracy 2.50"},
        {"placeholder", [](pdt::DT_positions_struct& r) { r = pdt::DT_positions_struct(); r.positionType = pdt::PositionType::DeadReckoned; },
         "- type 1 counter - lat - lon - heading - speed - accuracy -"},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so one change does not reach the next.
        pdt::DT_positions_struct r = fullPosition();
        c.change(r);
        EXPECT_EQ(positionLine(r), c.line) << c.name;
    }
}

TEST(PositionLines, MapLineJoinsTheTwoHalvesOfTheLinkId)
{
    pdt::DT_posMapInfo_struct r;
    EXPECT_EQ(mapInfoLine(r), "- map link - road -");
    r.linkIdUpper = 42u;
    EXPECT_EQ(mapInfoLine(r), "- map link 180388626432 road -");  // 42 << 32
    r.linkIdLower = 7u;
    r.roadStatus = pdt::RoadStatus{1};
    r.preciseLocalTimeSeconds = 5u;
    r.preciseLocalTimeNanoseconds = 2000000u;
    // The upper half counts 4294967296 each, so 42 and 7 join to 180388626432 + 7; 2000000 ns are
    // 2 ms, padded to .002.
    EXPECT_EQ(mapInfoLine(r), "5.002 map link 180388626439 road 1");
}

TEST(PositionLines, WithoutTimeDropsTheFirstColumnOnly)
{
    EXPECT_EQ(withoutTime("5.002 map link 1 road 1"), "map link 1 road 1");
    EXPECT_EQ(withoutTime("- type 1 counter -"), "type 1 counter -");
    // Without a space the whole text is the first column, and nothing remains.
    EXPECT_EQ(withoutTime("alone"), "");
}

}  // namespace
}  // namespace pos::drive
