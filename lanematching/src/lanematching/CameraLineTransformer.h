// CameraLineTransformer: samples the camera's lane lines a few metres ahead of the vehicle into
// the cycle's BvLine records and turns the samples into map coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "lanematching/CameraLaneLine.h"
#include "lanematching/CameraLineHistory.h"
#include "lanematching/LaneMatchRecords.h"

namespace zel::nav::sdk::positioning::lanematching {

class CameraLineTransformer {
public:
    static constexpr double kSampleStep = 2.0;  ///< metres
    static constexpr int32_t kMaxSamples = 10;

    /// The frame's lines from the groups (at most 53), in map coordinates when the frame has a position.
    void transform(LaneMatchFrame& frame, const std::vector<CameraLaneLines>& groups) const;
    /// The usable lines of one group as BvLines from index `count` on, in vehicle coordinates
    /// (x ahead, y to the left, metres); count grows by the lines written.
    void convertLines(const CameraLaneLines& group, LaneMatchFrame& frame, int32_t& count) const;
    /// convertLines while the frame has room, that is while count is at most 52; false, with
    /// nothing written, once it is full.
    bool convertLinesIfRoom(const CameraLaneLines& group, LaneMatchFrame& frame, int32_t& count) const;
    /// Every point of the frame's lines from vehicle to map coordinates around its position.
    void toMapCoordinates(LaneMatchFrame& frame) const;

    /// The lines of earlier frames that fill in lines the camera misses.
    CameraLineHistory& history() { return m_history; }
    const CameraLineHistory& history() const { return m_history; }

private:
    double m_sampleStart = 0.0;
    double m_sampleEnd = 6.0;
    CameraLineHistory m_history;
};

/// The BvLine marking type of a camera marking type.
int32_t bvMarkingType(uint8_t cameraType);
/// The BvLine colour of a camera colour.
int32_t bvColour(uint8_t cameraColour);

}  // namespace zel::nav::sdk::positioning::lanematching
