// SdLmController: SD lane matching, a member of the map-matching object run once per lane step
// when SD lane matching is on. Until the matching itself exists its result stays the reset lane data.
#pragma once

#include <cstdint>
#include <vector>

#include "sdlm/CandidateLaneData.h"
#include "zel/pos/vp/camerasensormsg.h"
#include "zel/pos/vp/vpplfwd.h"

/// Test hook: told of every operation of every controller, in call order.
class ISdLmCallObserver {
public:
    virtual ~ISdLmCallObserver() = default;
    virtual void onSdLmCall(const char* pszOperation, uint32_t ui32Value) = 0;
};

class SdLmController {
public:
    SdLmController() = default;
    ~SdLmController() = default;
    SdLmController(const SdLmController&) = delete;
    SdLmController& operator=(const SdLmController&) = delete;

    /// The PL time of the step.
    void setTimestamp(uint32_t ui32Timestamp);
    /// The best PO candidate of the step.
    void setPOCandidate(const PLOutCandidate& candidate);
    /// The camera lane-marking messages of the step (a copy is kept).
    void setCameraLines(const std::vector<zel::pos::vp::CameraSensorMessage>& messages);
    /// The whole FL data record of the step.
    void setFLData(const PLFLData& flData);
    /// One SD lane-matching step.
    void runCycle();
    /// A copy of the lane data of the last step.
    CandidateLaneData getResult() const { return m_LaneData; }
    /// The lane-group set of the current result refers to another road feature.
    bool isFeatureReferenced() const { return false; }

    uint32_t getTimestamp() const { return m_ui32Timestamp; }
    const std::vector<zel::pos::vp::CameraSensorMessage>& getCameraLines() const { return m_CameraMessages; }

    /// Installs the observer of every controller (null: none).
    static void setCallObserver(ISdLmCallObserver* pObserver);

private:
    uint32_t m_ui32Timestamp = 0;
    std::vector<zel::pos::vp::CameraSensorMessage> m_CameraMessages;
    CandidateLaneData m_LaneData;
};
