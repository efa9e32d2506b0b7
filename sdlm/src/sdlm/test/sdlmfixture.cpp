// Test support of SD lane matching.
#include "sdlmfixture.h"

#include "sdlm/SdCameraLaneDetector.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/Logger.h"

namespace sdlmtest {

namespace {

// Gives the tests a record of the log lines and ready-made inputs. SdlmLines hooks one sink per
// logger named here into that logger's writer, and all sinks append to one shared list, which
// keeps the order across loggers. Its destructor restores the writers, so captures have to end in
// reverse order of their creation, as local variables do. The builders produce lane groups, sets
// and camera messages, and Scene joins them into a controller with an on-road candidate.
const char* const kLoggers[] = {"sdk.pos.sdlanematching", "sdk.pos.sdlanematching.exception",
                                "sdk.pos.sdlmConsistency"};
// Maps a position from left to right to its index in aLines: left-left is 2, ego-left 0, ego-right
// 1 and right-right 3.
constexpr int kLeftToRight[4] = {2, 0, 1, 3};

}  // namespace

class SdlmLines::Sink : public zel::common::logging::LogBackEnd {
public:
    explicit Sink(std::string name) : m_Name(std::move(name)) {}
    void log(const zel::common::logging::LogEvent& event) override
    {
        pLines->push_back(m_Name + "|" + event.message);
    }
    // Lines are taken from log() alone; recording here as well could list a message twice.
    void write(const std::string&) override {}
    void close() override {}
    std::shared_ptr<std::vector<std::string>> pLines = std::make_shared<std::vector<std::string>>();

private:
    std::string m_Name;
};

SdlmLines::SdlmLines()
{
    auto pLines = std::make_shared<std::vector<std::string>>();
    for (const char* pszName : kLoggers) {
        auto pSink = std::make_shared<Sink>(pszName);
        pSink->pLines = pLines;
        // Whichever sink is kept serves for reading, since they all point to the same list.
        m_pSink = pSink;
        Hook hook{zel::common::logging::Logger(pszName).getWriter(), {}};
        // Saved before the sink is added, so that the restored list does not contain it. The saved
        // back ends stay active during the capture.
        hook.saved = hook.writer->getBackEnds();
        hook.writer->addBackEnd(pSink, zel::common::logging::LogLevel::All);
        m_Hooks.push_back(hook);
    }
}

SdlmLines::~SdlmLines()
{
    for (Hook& hook : m_Hooks) {
        // Clears everything and adds the saved entries again with their levels; a back end added
        // by others during the capture is lost.
        hook.writer->clearBackEnds();
        for (const auto& entry : hook.saved) {
            hook.writer->addBackEnd(entry.first, entry.second);
        }
    }
}

std::vector<std::string> SdlmLines::lines() const
{
    return *m_pSink->pLines;
}

std::vector<std::string> SdlmLines::of(const std::string& logger) const
{
    std::vector<std::string> messages;
    for (const std::string& line : *m_pSink->pLines) {
        // The comparison includes the separator; without it "sdk.pos.sdlanematching" would also
        // match the lines of its ".exception" logger.
        if (line.compare(0, logger.size() + 1, logger + "|") == 0) {
            messages.push_back(line.substr(logger.size() + 1));
        }
    }
    return messages;
}

size_t SdlmLines::count(const std::string& text) const
{
    size_t n = 0;
    for (const std::string& line : *m_pSink->pLines) {
        // The search starts behind the first separator so that a logger name never counts as a
        // hit, and a line counts once however often it holds the text.
        n += line.find(text, line.find('|') + 1) != std::string::npos ? 1 : 0;
    }
    return n;
}

SdLaneGroup laneGroup(uint16_t id, uint8_t rangeType, std::vector<uint16_t> connected, uint8_t leftType,
                      uint8_t rightType)
{
    SdLaneGroup g;
    g.init();
    g.setId(id);
    for (uint16_t c : connected) {
        g.addConnectedId(c);
    }
    SdLaneTypeRecord record{};
    record[0] = rangeType == 0 ? 0 : rangeType;
    g.setRangeType(record);
    // Fixed, whatever the size of the set: the number of lanes the tests expect follows the groups
    // in the set, not this value.
    g.setNumLanes(3);
    if (leftType != 0xFF) {
        SdLaneElement e;
        e.setType(leftType);
        g.setFirstElements({e});
    }
    if (rightType != 0xFF) {
        SdLaneElement e;
        e.setType(rightType);
        g.setSecondElements({e});
    }
    return g;
}

SegmentLaneGroup laneGroupSet(uint64_t key, uint32_t direction, int32_t start, int32_t end,
                              const std::vector<SdLaneGroup>& lanes)
{
    SegmentLaneGroup set;
    set.key = key;
    set.direction = direction;
    set.range.startDistance = zel::common::units::Distance(start);
    set.range.endDistance = zel::common::units::Distance(end);
    set.lanes = lanes;
    // Both lists start out equal; a test that needs the map list to differ replaces `lanes`
    // afterwards.
    set.mergedLanes = lanes;
    return set;
}

std::vector<SdLaneGroup> drivableLanes(int n)
{
    std::vector<SdLaneGroup> lanes;
    for (int i = 1; i <= n; ++i) {
        lanes.push_back(laneGroup(static_cast<uint16_t>(i)));
    }
    return lanes;
}

zel::pos::vp::CameraSensorMessage cameraMessage(uint32_t timeStamp, const std::vector<uint8_t>& leftToRight)
{
    zel::pos::vp::CameraSensorMessage message;
    message.m_msg.ui32TimeStamp = timeStamp;
    // Positions beyond the fourth are ignored, and those not given keep the message's defaults.
    for (size_t p = 0; p < leftToRight.size() && p < 4; ++p) {
        zel::pos::vp::CameraLine_t& line = message.m_msg.aLines[kLeftToRight[p]];
        line.ui8Code2 = leftToRight[p];
        line.ui8Code1 = 1;
        line.ui16Value2 = leftToRight[p] >= 1 && leftToRight[p] <= 6 ? 1 : 0;
    }
    return message;
}

Scene::Scene() : Scene(std::vector<SegmentLaneGroup>{}) {}

Scene::Scene(const std::vector<SegmentLaneGroup>& sets)
{
    segment.length = 10000;
    segment.node1IsLinkStart = 1;
    segment.laneGroupList = sets;
    PLOutCandidate c;
    c.state = 1;
    // The candidate points into this Scene, so later changes to `segment` reach the controller,
    // and a copied Scene would still refer to the original's segment.
    c.segment = &segment;
    c.DistFromLeftNode = 5000;
    c.Direction = VP_LEFT_TO_RIGHT;
    c.position[0] = 1100000;
    c.position[1] = 4800000;
    c.HeadingFromFL = 90;
    controller.setPOCandidate(c);
    // The detector's previous message is static and outlives a controller, so without this a test
    // could depend on the one run before it.
    SdCameraLaneDetector::resetPreviousMessage();
}

}  // namespace sdlmtest
