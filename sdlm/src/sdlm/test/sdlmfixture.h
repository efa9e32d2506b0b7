// Test support of SD lane matching: the lines of its three loggers in one list, and builders of
// lane groups, lane-group sets, PL segments and camera messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdlm/SdLmController.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/pos/vp/vpplsegment.h"

namespace sdlmtest {

/// Every line of "sdk.pos.sdlanematching", its exception logger and the consistency logger
/// while it lives, as "<logger>|<message>".
class SdlmLines {
public:
    SdlmLines();
    ~SdlmLines();
    SdlmLines(const SdlmLines&) = delete;
    SdlmLines& operator=(const SdlmLines&) = delete;

    std::vector<std::string> lines() const;
    /// The messages of one logger, in order.
    std::vector<std::string> of(const std::string& logger) const;
    /// Lines whose message holds the text.
    size_t count(const std::string& text) const;

private:
    class Sink;
    struct Hook {
        std::shared_ptr<zel::common::logging::LogWriter> writer;
        std::vector<zel::common::logging::LogWriter::Entry> saved;
    };
    std::shared_ptr<Sink> m_pSink;
    std::vector<Hook> m_Hooks;
};

/// Marking types of an SD lane element.
constexpr uint8_t kSolid = 3;    // "|"
constexpr uint8_t kDashed = 1;   // ":"

/// A lane group with its id, connected ids, range type (0 drivable, 1 not) and one element of
/// each boundary (none for type 0xFF).
SdLaneGroup laneGroup(uint16_t id, uint8_t rangeType = 0, std::vector<uint16_t> connected = {},
                      uint8_t leftType = kDashed, uint8_t rightType = kDashed);
/// A set over [start, end] cm in a direction with its lanes (also its map list).
SegmentLaneGroup laneGroupSet(uint64_t key, uint32_t direction, int32_t start, int32_t end,
                              const std::vector<SdLaneGroup>& lanes);
/// n drivable lanes with ids 1..n.
std::vector<SdLaneGroup> drivableLanes(int n);

/// Camera line types left to right (left-left, ego-left, ego-right, right-right); 0 none,
/// 1 solid, 2 dashed, 7 unknown; a line with a type 1 to 6 is present.
zel::pos::vp::CameraSensorMessage cameraMessage(uint32_t timeStamp, const std::vector<uint8_t>& leftToRight);

/// A controller on an on-road candidate on a 10000 cm segment (node 1 the link's start) with
/// the given sets.
struct Scene {
    Scene();
    explicit Scene(const std::vector<SegmentLaneGroup>& sets);
    PLSegment segment;
    SdLmController controller;
};

}  // namespace sdlmtest
