// SD lane-matching controller as the map-matching core sees it: the reset lane data as its result
// and its operations told to an observer in call order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdlm/SdLmController.h"

namespace {

// Checks the controller from its caller's side: inputs go in, a cycle runs, and the lane data and
// the reported operations are compared. A Recorder installs itself through a static setter and
// puts nullptr back when it goes, so its lifetime bounds what is recorded, for whichever
// controller makes the calls. Two at once would not nest, because the inner one removes the
// observer instead of restoring the outer one.
class Recorder : public ISdLmCallObserver {
public:
    Recorder() { SdLmController::setCallObserver(this); }
    ~Recorder() override { SdLmController::setCallObserver(nullptr); }
    void onSdLmCall(const char* pszOperation, uint32_t ui32Value) override
    {
        calls.push_back(std::string(pszOperation) + ":" + std::to_string(ui32Value));
    }
    std::vector<std::string> calls;
};

TEST(SdLmController, ResultIsTheResetLaneData)
{
    // With no candidate and no camera messages set, the cycle has nothing to match, so the values
    // below are the defaults.
    SdLmController controller;
    controller.setTimestamp(4711);
    controller.runCycle();
    const CandidateLaneData result = controller.getResult();
    EXPECT_EQ(0, result.positionValid);
    EXPECT_EQ(0, result.laneDataValid);
    EXPECT_EQ(255, result.LaneIndex);
    EXPECT_EQ(25, result.firstElementType);
    EXPECT_EQ(25, result.secondElementType);
    EXPECT_EQ(5u, result.laneCount);
    EXPECT_EQ(2u, result.laneDataSource);
    EXPECT_EQ(0, result.Heading.getCount());
    EXPECT_EQ(0, result.DistTravelledOnLink.getCount());
    EXPECT_FALSE(result.roadFeatureId.domainId.isValid());
    EXPECT_EQ(0xEE, result.roadFeatureId.roadFeatureId[0]);
    EXPECT_EQ(4711u, controller.getTimestamp());
}

TEST(SdLmController, ObserverSeesEveryCallInOrder)
{
    Recorder recorder;
    SdLmController controller;
    controller.setTimestamp(10);
    controller.runCycle();
    std::vector<zel::pos::vp::CameraSensorMessage> frames(2);
    frames[1].m_msg.ui32TimeStamp = 99;
    controller.setCameraLines(frames);
    controller.setTimestamp(20);
    // The value depends on the operation: setTimestamp tells its argument, runCycle the timestamp
    // in force, setCameraLines the number of messages.
    EXPECT_EQ((std::vector<std::string>{"setTimestamp:10", "runCycle:10", "setCameraLines:2", "setTimestamp:20"}),
              recorder.calls);
    // Emptying the caller's vector shows that the controller holds its own copy.
    frames.clear();
    ASSERT_EQ(2u, controller.getCameraLines().size());
    EXPECT_EQ(99u, controller.getCameraLines()[1].getTimeStamp());
}

TEST(SdLmController, NoObserverNoCalls)
{
    SdLmController controller;
    controller.setTimestamp(1);  // nothing installed: nothing to tell
    Recorder recorder;
    controller.runCycle();
    EXPECT_EQ(1u, recorder.calls.size());
}

}  // namespace
