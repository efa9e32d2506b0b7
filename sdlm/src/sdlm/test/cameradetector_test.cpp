// Camera lane-marking evaluation: flags and counts of the marking analysis, the lane-change
// detection against the previous message, the picture symbols and the debug sentences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdlm/SdCameraLaneDetector.h"
#include "sdlmfixture.h"

using sdlmtest::cameraMessage;

namespace {

// Feeds the detector small camera messages and checks flags, counts and texts. Each message lists
// four line types from left to right, and its line pattern is compared with that of the message
// before. That earlier message is shared by the detectors, so it is cleared before and after each
// test; otherwise the result of one test would depend on the one run before it.
class CameraDetector : public ::testing::Test {
protected:
    void SetUp() override { SdCameraLaneDetector::resetPreviousMessage(); }
    void TearDown() override { SdCameraLaneDetector::resetPreviousMessage(); }
    SdCameraLaneDetector detector;
};

TEST_F(CameraDetector, ADashedPairAfterSolidDashedDashedSolidIsAShiftToTheRight)
{
    // Moved one place to the left, 2, 2, 1 of the first message matches the start of the second in
    // three places. The lines moved left, so the vehicle moved right.
    detector.addMessages({cameraMessage(1, {1, 2, 2, 1}), cameraMessage(2, {2, 2, 1, 0})});
    ASSERT_TRUE(detector.evaluate());
    const CameraLaneFlags& f = detector.flags();
    EXPECT_EQ(2u, f.lanesSeen);
    // Three marked lines enclose two lanes, and the dashed line on the far left adds one more.
    EXPECT_EQ(3u, f.drivableLanes);
    EXPECT_EQ(1u, f.outerLeftDashed);
    EXPECT_EQ(0u, f.outerRightDashed);
    EXPECT_EQ(1, f.shiftRight);
    EXPECT_EQ(0, f.shiftLeft);
    EXPECT_EQ(1, f.egoLeftDashed);
    EXPECT_EQ(0, f.egoLeftSolid);
    EXPECT_EQ(1, f.egoRightSolid);
    EXPECT_EQ(0, f.egoRightDashed);
    EXPECT_EQ(0, f.rightRightPresent);
    EXPECT_EQ(2u, f.lastMessage.ui32TimeStamp);

    // The same comparison as text: marked 3, SL 3 against EQ 1.
    SdCameraLaneDetector::resetPreviousMessage();
    // A new object does not bring a clean history, hence the reset before it.
    SdCameraLaneDetector other;
    (void)other.analyseMarkings(cameraMessage(1, {1, 2, 2, 1}).m_msg);
    EXPECT_EQ(" LM:3 -> Lanes: 2|3+ LM-EQ:1 LM-SL:3 LM-SL-Miss:0 LM-SR:0 LM-SR-Miss:2   Vehicle Shift to the rightR",
              other.analyseMarkings(cameraMessage(2, {2, 2, 1, 0}).m_msg));
}

TEST_F(CameraDetector, TheFirstMessageIsComparedWithItselfAndShowsNoShift)
{
    // All four places agree with themselves, while a move by one place sets 1 against 4 three
    // times in either direction.
    EXPECT_EQ(" LM:4 -> Lanes: 3|3<=| LM-EQ:4 LM-SL:0 LM-SL-Miss:3 LM-SR:0 LM-SR-Miss:3LR",
              detector.analyseMarkings(cameraMessage(1, {1, 4, 1, 4}).m_msg));
    EXPECT_EQ(0, detector.flags().shiftLeft);
    EXPECT_EQ(0, detector.flags().shiftRight);
}

TEST_F(CameraDetector, ASingleDashedLineBoundsOneLaneWithOneMoreBeyondIt)
{
    detector.addMessages({cameraMessage(1, {0, 2, 0, 0})});
    ASSERT_TRUE(detector.evaluate());
    EXPECT_EQ(1u, detector.flags().lanesSeen);
    // The outer flags describe the outermost line seen, here the ego-left one, and not a fixed
    // place in the message.
    EXPECT_EQ(1u, detector.flags().outerLeftDashed);
    EXPECT_EQ(0u, detector.flags().outerRightDashed);
    EXPECT_EQ(2u, detector.flags().drivableLanes);
}

TEST_F(CameraDetector, MessagesWithoutMarkingsOnlyCountAndAnEmptyStepIsNoEvaluation)
{
    EXPECT_FALSE(detector.evaluate());
    // Types 7 and 0 do not count as markings, so these three messages raise the count below.
    std::vector<zel::pos::vp::CameraSensorMessage> messages(3, cameraMessage(5, {7, 0, 7, 0}));
    messages.insert(messages.begin(), cameraMessage(4, {1, 1, 1, 1}));
    detector.addMessages(messages);
    ASSERT_TRUE(detector.evaluate());
    EXPECT_EQ(3u, detector.noMarkingCount());
    EXPECT_EQ(4u, detector.flags().lastMessage.ui32TimeStamp);
    // Four marked lines would give 3 lanes, so this 1 cannot come from the message with time stamp
    // 4.
    EXPECT_EQ(1u, detector.flags().lanesSeen);  // the counts of the last message
    EXPECT_EQ(1u, detector.flags().drivableLanes);
    EXPECT_EQ(1, detector.flags().egoLeftSolid);  // the flags of the last message with markings
}

TEST_F(CameraDetector, ThePictureAndTheSentences)
{
    zel::pos::vp::CameraSensorMessage m = cameraMessage(77, {1, 2, 9, 0});
    // The list runs from left to right but ego-right is stored at index 1, so this changes the
    // third entry.
    m.m_msg.aLines[1].ui8Code1 = 7;  // ego-right: type 9, colour 7
    EXPECT_EQ("TimeStamp: 77       |W|     :W:  X  ?U?      W ", SdCameraLaneDetector::drawMarkings(m.m_msg));
    EXPECT_EQ("77 $PZELASCIICAM,TimeStamp: 77       |W|     :W:  X  ?U?      W ",
              SdCameraLaneDetector::makeAsciiCamSentence(m.m_msg));

    zel::pos::vp::CameraSensorMessage empty;
    empty.m_msg.ui32TimeStamp = 9;
    empty.m_msg.ui32StatusCode = static_cast<uint32_t>(-2);
    empty.m_msg.ui16Value4 = 60000;
    empty.m_msg.ui16Value5 = static_cast<uint16_t>(-3);
    // One sentence per line slot, 0 to 3. Status and value 5 are printed signed, value 4 unsigned,
    // so 60000 stays 60000.
    EXPECT_EQ("9 $PZELCAM,-2,60000,-3,0,5,7,65535,0\n"
              "9 $PZELCAM,-2,60000,-3,1,5,7,65535,0\n"
              "9 $PZELCAM,-2,60000,-3,2,5,7,65535,0\n"
              "9 $PZELCAM,-2,60000,-3,3,5,7,65535,0\n",
              SdCameraLaneDetector::makeCamSentences(empty.m_msg));
}

}  // namespace
