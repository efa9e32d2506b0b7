// CameraSensorProcessor: frame intake and the conversion into the camera data ring.
#include "zel/pos/vp/vpcameraproc.h"

#include <algorithm>

using zel::nav::sdk::positioning::CameraInputData;
using zel::pos::vp::CameraLine_t;
using zel::pos::vp::CameraSensorMessage;
using zel::pos::vp::CameraSensorMsg_t;

namespace {

CameraInputData::CameraLane toLane(const CameraLine_t& line)
{
    CameraInputData::CameraLane lane;
    lane.code2 = line.ui8Code2;
    lane.code1 = line.ui8Code1;
    lane.value4 = line.ui32Value4;
    lane.value5 = line.ui32Value5;
    lane.value2 = line.ui16Value2;
    lane.value6 = line.ui8Value6;
    lane.value3 = line.ui16Value3;
    lane.value1 = line.ui16Value1;
    lane.value7 = line.ui32Value7;
    return lane;
}

}  // namespace

// Accepts a message by its dynamic type: other sensor messages return 0, while a camera frame
// returns 1 even when convertFrame skips it.
int CameraSensorProcessor::processMessage(const ISensorMessage& msg)
{
    const auto* pCamera = dynamic_cast<const CameraSensorMessage*>(&msg);
    if (pCamera == nullptr) {
        return 0;
    }
    convertFrame(pCamera->m_msg);
    // The raw message is kept whatever its status code, so a cycle can hold more messages here
    // than frames added to the ring.
    cycleMessages.push_back(*pCamera);
    return 1;
}

int CameraSensorProcessor::beginCycle()
{
    // Only the raw messages start anew; converted frames stay in the ring across cycles.
    cycleMessages.clear();
    cycles.begin();
    return 1;
}

int CameraSensorProcessor::endCycle()
{
    cycles.end();
    return 1;
}

void CameraSensorProcessor::clearCameraData()
{
    cameraData.writeIndex = 0;
    cameraData.oldestIndex = 0;
    cameraData.fill = 0;
    cameraData.flag = 0;
}

// ui32ConvertedLines is left alone here; clearCycleCounter restarts it.
void CameraSensorProcessor::reset()
{
    i32CountedFrames = 0;
    cycles = VPCycleCounter_t{};
    ui8Available = 1;
}

void CameraSensorProcessor::convertFrame(const CameraSensorMsg_t& msg)
{
    if (msg.ui32StatusCode != 0) {
        return;
    }
    std::vector<CameraInputData::CameraLane> lanes;
    lanes.reserve(zel::pos::vp::CAMERA_LINES);
    for (const CameraLine_t& line : msg.aLines) {
        lanes.push_back(toLane(line));
    }
    ui32ConvertedLines += zel::pos::vp::CAMERA_LINES;

    constexpr uint64_t kEntries = CameraInputData::kEntries;
    CameraInputData::CameraData& entry = cameraData.entry(cameraData.writeIndex % kEntries);
    entry.timeStamp = msg.ui32TimeStamp;
    entry.lanes = std::move(lanes);
    ++cameraData.writeIndex;
    // writeIndex now names the slot to be overwritten next. When it wraps to 0, an oldestIndex of
    // 0 moves to 1; the next frame fills slot 0, writeIndex 1 meets oldestIndex 1 and pushes it on
    // again, so the oldest index stays ahead of the writer.
    if (cameraData.writeIndex >= kEntries) {
        cameraData.writeIndex = 0;
        if (cameraData.oldestIndex == 0) {
            cameraData.oldestIndex = 1;
        }
    } else if (cameraData.writeIndex == cameraData.oldestIndex) {
        cameraData.oldestIndex = cameraData.writeIndex + 1 == kEntries ? 0 : cameraData.writeIndex + 1;
    }
    cameraData.fill = std::min<uint64_t>(cameraData.fill + 1, kEntries);

    // Frames add to this count only while ui16Cycles is below kMaxCycles; the sample below is
    // taken regardless.
    if (cycles.ui16Cycles <= VPCycleCounter_t::kMaxCycles - 1) {
        ++i32CountedFrames;
    }
    cycles.sample();
}
