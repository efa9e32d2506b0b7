// SdCameraLaneDetector: evaluates the camera lane-marking messages of an SD lane-matching step
// into CameraLaneFlags, draws a text picture of a message and composes its debug sentences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdlm/CameraLaneFlags.h"
#include "zel/pos/vp/records/camerasensormsg.h"

class SdCameraLaneDetector {
public:
    /// Keeps copies of the step's messages.
    void addMessages(const std::vector<zel::pos::vp::CameraSensorMessage>& messages);
    /// Recomputes flags and counts from the step's messages; false when the step had none.
    bool evaluate();
    /// Compares the message with the previous one that carried a marking; the analysis text.
    std::string analyseMarkings(const zel::pos::vp::CameraSensorMsg_t& message);

    const CameraLaneFlags& flags() const { return m_Flags; }
    /// Messages of the step whose lines carried no marking.
    uint64_t noMarkingCount() const { return m_ui64NoMarking; }

    /// "TimeStamp: " and the four lines left to right around the vehicle's 'X'.
    static std::string drawMarkings(const zel::pos::vp::CameraSensorMsg_t& message);
    static std::string makeAsciiCamSentence(const zel::pos::vp::CameraSensorMsg_t& message);
    /// One "$PZELCAM," line per line record, each ended by a line end.
    static std::string makeCamSentences(const zel::pos::vp::CameraSensorMsg_t& message);

    /// Test hook: forgets the process-wide previous message.
    static void resetPreviousMessage();

private:
    CameraLaneFlags m_Flags;
    uint64_t m_ui64NoMarking = 0;
    std::vector<zel::pos::vp::CameraSensorMessage> m_Messages;
};
