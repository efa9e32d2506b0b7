// A graph output that hands every call to each output of a list, in list order.
#pragma once

#include "goc/output/AbstractGraphOutput.h"
#include "goc/output/GraphOutputConfiguration.h"

namespace goc::output {

/// Owns neither the list nor its outputs. An exception of one output ends the call at once: the
/// outputs after it do not get it.
class MultiGraphOutput : public AbstractGraphOutput {
public:
    explicit MultiGraphOutput(const GraphOutputList& outputs) : outputs(&outputs) {}

    void open() override;
    void close() override;
    void writeGraphInfo(const GraphInfo& info) override;
    void writePoseVertex(const goc::customgraphelements::ZavPoseVertex& vertex) override;
    void writePositionVertex(const goc::customgraphelements::ZavPositionVertex& vertex) override;
    void writeLandmarkVertex(const goc::customgraphelements::DonuPointLandmarkVertex& vertex) override;
    void writeEdgeSE2(const goc::graph::EdgeSE2& edge) override;
    void writeEdgeSE2PointXY(const goc::graph::EdgeSE2PointXY& edge) override;
    void writeEdgePointXYSE2(const goc::graph::EdgePointXYSE2& edge) override;

private:
    template <typename... Args>
    void forEach(void (AbstractGraphOutput::*operation)(Args...), Args... args)
    {
        for (AbstractGraphOutput* output : *outputs) {
            (output->*operation)(args...);
        }
    }

    const GraphOutputList* outputs;
};

}  // namespace goc::output
