// CameraSensorProcessor: the camera lane-marking frames of a step, as raw messages for SD lane
// matching and as the ring of converted frames for the lane-matching processor.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/sdk/positioning/CameraInputData.h"
#include "zel/pos/vp/records/camerasensormsg.h"
#include "zel/pos/vp/vpsensorproc.h"

class CameraSensorProcessor : public ISensorMessageProcessor {
public:
    CameraSensorProcessor() = default;

    int processMessage(const ISensorMessage& msg) override;
    int beginCycle() override;
    int endCycle() override;

    zel::nav::sdk::positioning::CameraInputData* getCameraData() { return &cameraData; }
    /// Empties the ring; the entries keep their contents until overwritten.
    void clearCameraData();
    int isAvailable() const { return ui8Available; }
    /// Clears the counters; messages and ring stay.
    void reset();
    /// Restarts the count of converted line records.
    void clearCycleCounter() { ui32ConvertedLines = 0; }

    std::vector<zel::pos::vp::CameraSensorMessage> cycleMessages;
    zel::nav::sdk::positioning::CameraInputData cameraData;
    int32_t i32CountedFrames = 0;
    VPCycleCounter_t cycles;  ///< its samples are the frames converted in this cycle
    uint8_t ui8Available = 1;
    uint32_t ui32ConvertedLines = 0;

private:
    void convertFrame(const zel::pos::vp::CameraSensorMsg_t& msg);
};
