/*
 * Checks how wheel calibration and scale factors pass between the tool and its fusion layer. The
 * fixture initialises the tool first, since the fusion layer must exist before a test can touch
 * it. Tests then write the wheel filter states directly, without any learning run, and look at
 * what the tool returns or accepts. Index 0 is the centre wheel, 1 the left and 2 the right.
 */
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "zel/pos/vp/vpflparams.h"

namespace veskcore {
namespace {

using test::ToolFixture;

struct Wheel {
    double dpp;  ///< cm per pulse
    std::int16_t level;
    std::int16_t count;
};

class LearnedTest : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        ASSERT_TRUE(initialize());
        ASSERT_NE(tool->getFL(), nullptr);
    }
    void setWheel(int index, const Wheel& w)
    {
        VPSpeedFilterState_t& state = tool->getFL()->kf.aWheels[index];
        state.dDpp = w.dpp;
        state.i16LearnLevel = w.level;
        state.i16LearnCount = w.count;
    }
};

TEST_F(LearnedTest, CentreWheelFromTheSideWheels)
{
    struct Case {
        const char* what;
        Wheel centre, left, right;
        Sint32 dpp;
        std::int16_t level, count;
    };
    // A level above 0 counts as learned. Results are in thousandths of the filter's unit: (2.0 +
    // 2.2) / 2 = 2.1 gives 2100. Level and count are each the larger of the two sides, so levels 2
    // and 3 with counts 5 and 4 give 3 and 5, taken from different wheels.
    const Case cases[] = {
        {"both sides learned: their halved sum", {1.5, 0, 0}, {2.0, 2, 5}, {2.2, 3, 4}, 2100, 3, 5},
        {"one side learned: its value", {1.5, 0, 0}, {2.0, 1, 7}, {2.4, 0, 2}, 2000, 1, 7},
        {"the other side learned", {1.5, 0, 0}, {2.0, 0, 0}, {2.4, 4, 1}, 2400, 4, 1},
        {"no side learned: their mean", {1.5, 0, 0}, {2.0, 0, 0}, {2.4, 0, 0}, 2200, 0, 0},
        {"centre learned: its own values", {1.9, 1, 3}, {2.0, 2, 5}, {2.2, 3, 4}, 1900, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setWheel(0, c.centre);
        setWheel(1, c.left);
        setWheel(2, c.right);
        Sint32 dpp = 0;
        // No case expects -1, so an output that was not written shows up.
        std::int16_t level = -1;
        std::int16_t count = -1;
        tool->getDistPerPulse(0, &dpp, &level, &count);
        EXPECT_EQ(dpp, c.dpp);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(count, c.count);
    }
    Sint32 dpp = 7;
    std::int16_t level = 7;
    tool->getDistPerPulse(0, &dpp, &level, nullptr);  // a missing output: nothing
    EXPECT_EQ(dpp, 7);
    tool->getDistPerPulse(3, &dpp, &level, &level);  // a wheel the fusion layer refuses
    EXPECT_EQ(dpp, 7);
}

TEST_F(LearnedTest, ScaleFactorOnlyWhileTheCentreIsUnlearned)
{
    setWheel(0, {2.0, 1, 1});
    Error error;
    tool->setAVScaleFactor(&error, 24.5);
    // Level 1 on the centre wheel is enough for a refusal, and the parameter keeps its value.
    EXPECT_EQ(error.getCode(), 24);
    EXPECT_NE(vpFLParams().dAVScaleFactor, 24.5);

    setWheel(0, {2.0, 0, 0});
    Error ok;
    tool->setAVScaleFactor(&ok, 24.5);
    EXPECT_TRUE(ok.isOk()) << ok.getNativeCode();
    EXPECT_DOUBLE_EQ(vpFLParams().dAVScaleFactor, 24.5);
    // These parameters do not belong to the tool and outlast the fixture, so the defaults are put
    // back for the tests that follow.
    vpFLParams() = vpFLDefaultParams();
}

TEST_F(LearnedTest, FixedScaleGoesToTheFusionLayer)
{
    EXPECT_EQ(tool->setAVScale(1, 1.02, 0.001), 0);
    EXPECT_EQ(PositioningTool().setAVScale(1, 1.0, 0.0), -1);  // no fusion layer
}

}  // namespace
}  // namespace veskcore
