// The graph maintainer as the fusion library sees it: vertices around a time, optimisation, run
// figures and graph dumps.
#pragma once

#include "AbsPoseEstimate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace goc::output {
class GraphOutputConfiguration;
class GraphOutputSettings;
}  // namespace goc::output

namespace goc::lib {

/// Vertices around a time, optimisation and graph dumps.
class LibHidVtxIGraphMaintainer {
public:
    virtual ~LibHidVtxIGraphMaintainer() = default;

    /// 0 on an empty graph; 1 with before alone at or after the youngest or at or before the
    /// oldest optimizable vertex; else 2 with the vertices before t and at or after t.
    virtual int getOptimizableVerticesAround(std::int64_t timestamp, goc::AbsPoseEstimate* before,
                                             goc::AbsPoseEstimate* after) const = 0;
    /// The vertex of the listed time stamp before t (the oldest when none is earlier).
    virtual bool getOneOptimizableVertexBefore(std::int64_t timestamp, goc::AbsPoseEstimate* estimate) const = 0;
    virtual bool optimize(std::int32_t iterations) = 0;
    /// One dump through the configuration made from the output settings; false without one.
    virtual bool writeGraph() = 0;
    virtual bool writeGraph(const goc::output::GraphOutputConfiguration& configuration) = 0;
};

/// Figures of the graph for the run statistics, and the optimiser's set-up.
class LibInfoIGraphMaintainer {
public:
    virtual ~LibInfoIGraphMaintainer() = default;

    virtual std::uint64_t getNumOfOptimizableVertices() const = 0;
    /// Per source the share of its edges with chi2 above the squared kernel width, -1 without
    /// edges. Throws std::out_of_range for a source beyond the given counts.
    virtual void getRobustifiedRates(std::size_t numAbsSources, std::size_t numOdometrySources,
                                     std::vector<double>& absRates, std::vector<double>& odometryRates) const = 0;
    virtual std::uint64_t getNumOfAbsVerticesForAbsSrcID(std::int32_t sourceId) const = 0;
    virtual std::uint64_t getNumOfEdges() const = 0;
    virtual bool initializeOptimizer() = 0;
    virtual bool setGraphOutputSettings(const goc::output::GraphOutputSettings& settings) = 0;
    virtual double getChi2() const = 0;
};

/// Element types and file dumps.
class LibMiscIGraphMaintainer {
public:
    virtual ~LibMiscIGraphMaintainer() = default;

    virtual bool getKnownTypes(std::vector<std::string>& types) const = 0;
    /// The optimiser's own text form in name + ".g2o".
    virtual bool saveGraph(const std::string& fileName) = 0;
    /// One g2o file output dump with the name as base name.
    virtual bool writeG2oFile(const std::string& fileName) = 0;
};

class LibIGraphMaintainer : public LibHidVtxIGraphMaintainer,
                            public LibInfoIGraphMaintainer,
                            public LibMiscIGraphMaintainer {
public:
    ~LibIGraphMaintainer() override = default;
};

}  // namespace goc::lib
