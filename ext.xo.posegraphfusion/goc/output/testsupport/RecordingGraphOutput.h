// A graph output for tests: writes one line per call into a shared log, can throw on a chosen
// call and logs its own destruction.
#pragma once

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/AbstractGraphOutput.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace goc::output::testsupport {

using CallLog = std::vector<std::string>;

class RecordingGraphOutput : public AbstractGraphOutput {
public:
    /// Lines are "<name> <call> <argument>", without the name when it is empty.
    explicit RecordingGraphOutput(CallLog& log, std::string name = "") : log(&log), name(std::move(name)) {}
    ~RecordingGraphOutput() override { record("deleted", ""); }

    /// The call (as logged, e.g. "open") that throws std::runtime_error after being logged.
    void throwOn(std::string call) { throwingCall = std::move(call); }

    void open() override { record("open", ""); }
    void close() override { record("close", ""); }
    void writeGraphInfo(const GraphInfo& info) override
    {
        std::string text;
        for (const auto& [kind, count] : info) {
            text += (text.empty() ? "" : " ") + std::to_string(kind) + ":" + std::to_string(count);
        }
        record("info", text);
    }
    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& v) override { record("pose", id(v)); }
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& v) override
    {
        record("position", id(v));
    }
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& v) override
    {
        record("landmark", id(v));
    }
    void writeEdgeSE2(const goc::graph::EdgeSE2& e) override { record("EdgeSE2", id(e)); }
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& e) override { record("EdgeSE2PointXY", id(e)); }
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& e) override { record("EdgePointXYSE2", id(e)); }

private:
    template <typename T>
    static std::string id(const T& element)
    {
        return std::to_string(element.id());
    }

    void record(const std::string& call, const std::string& argument)
    {
        std::string line = name.empty() ? call : name + " " + call;
        if (!argument.empty()) {
            line += " " + argument;
        }
        log->push_back(line);
        if (call == throwingCall) {
            throw std::runtime_error(line);
        }
    }

    CallLog* log;
    std::string name;
    std::string throwingCall;
};

}  // namespace goc::output::testsupport
