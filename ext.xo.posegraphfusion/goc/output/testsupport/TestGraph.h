// Test helpers of the file outputs: a small graph of pose, position and landmark vertices with
// edges that dumps itself through an output, a temporary directory and a file reader.
#pragma once

#include "customgraphelements/DonuPointLandmarkVertex.h"
#include "customgraphelements/ZavPoseVertex.h"
#include "customgraphelements/ZavPositionVertex.h"
#include "goc/output/AbstractGraphOutput.h"
#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace goc::output::testsupport {

namespace cge = goc::customgraphelements;

/// Vertices and edges in the order they were made; dump() visits them in that order.
class TestGraph {
public:
    // The source alone decides the kind: kNodeSourceId gives a node pose, and any other source,
    // the default 1 included, gives kOtherPoseVertex. G2OWrapper applies the same rule to the
    // vertices it makes.
    cge::ZavPoseVertex& pose(int id, double x, double y, double theta, std::int32_t source = 1,
                             std::int64_t timestamp = 0)
    {
        auto& v = add<cge::ZavPoseVertex>(id, source, timestamp);
        v.kind = source == cge::kNodeSourceId ? cge::kNodePoseVertex : cge::kOtherPoseVertex;
        v.setEstimate(goc::graph::SE2(x, y, theta));
        return v;
    }
    // Only the kind marks this vertex as fixed; setFixed() is not called on it.
    cge::ZavPositionVertex& position(int id, double x, double y, std::int32_t source = 10, std::int64_t timestamp = 0)
    {
        auto& v = add<cge::ZavPositionVertex>(id, source, timestamp);
        v.kind = cge::kFixedPositionVertex;
        v.setEstimate(Eigen::Vector2d(x, y));
        return v;
    }
    // The observation count is whatever the caller passes. It is not derived from edges, so adding
    // a point edge later leaves it as it was.
    cge::DonuPointLandmarkVertex& landmark(int id, double x, double y, std::int32_t observations = 0,
                                           std::int32_t source = 4, std::int64_t timestamp = 0)
    {
        auto& v = add<cge::DonuPointLandmarkVertex>(id, source, timestamp);
        v.kind = cge::kLandmarkVertex;
        v.setEstimate(Eigen::Vector2d(x, y));
        v.observationCount = observations;
        return v;
    }
    // The end order matters: a becomes vertex 0 and b vertex 1, and z is stored as the measurement
    // for that order.
    goc::graph::EdgeSE2& edgeSE2(goc::graph::Vertex& a, goc::graph::Vertex& b, const goc::graph::SE2& z,
                                 const Eigen::Matrix3d& information = Eigen::Matrix3d::Identity())
    {
        auto& e = addEdge<goc::graph::EdgeSE2>(a, b);
        e.setMeasurement(z);
        e.setInformation(information);
        return e;
    }
    // The caller names the edge type, so one helper makes point edges of either direction. The
    // arguments a and b must come in the order that type expects for its vertices 0 and 1.
    template <typename E>
    E& pointEdge(goc::graph::Vertex& a, goc::graph::Vertex& b, const Eigen::Vector2d& z,
                 const Eigen::Matrix2d& information = Eigen::Matrix2d::Identity())
    {
        auto& e = addEdge<E>(a, b);
        e.setMeasurement(z);
        e.setInformation(information);
        return e;
    }

    /// open, every vertex, every edge, close.
    void dump(AbstractGraphOutput& output) const { dump(output, nullptr); }
    /// The same with the graph info after open.
    void dump(AbstractGraphOutput& output, const GraphInfo& info) const { dump(output, &info); }

private:
    // Shared body of both public overloads; a null info skips writeGraphInfo(), so an output can
    // be tested with and without it.
    void dump(AbstractGraphOutput& output, const GraphInfo* info) const
    {
        output.open();
        if (info != nullptr) {
            output.writeGraphInfo(*info);
        }
        // All vertices go out before the first edge, so an output has already seen both ends of an
        // edge made from this graph's own vertices.
        for (const auto& v : vertices) {
            output.writeVertex(v.get());
        }
        for (const auto& e : edges) {
            output.writeEdge(e.get());
        }
        output.close();
    }

    // Creates a vertex, hands it to the graph and returns a reference for the caller to finish.
    // The caller sets the kind and the estimate.
    template <typename V>
    V& add(int id, std::int32_t source, std::int64_t timestamp)
    {
        auto vertex = std::make_unique<V>();
        vertex->setId(id);
        vertex->sourceId = source;
        vertex->timestamp = timestamp;
        // Taken before the move, which leaves the unique_ptr empty. The vertex itself stays at its
        // heap address when the vector grows, so the reference holds as long as the graph does.
        V& ref = *vertex;
        vertices.push_back(std::move(vertex));
        return ref;
    }
    template <typename E>
    E& addEdge(goc::graph::Vertex& a, goc::graph::Vertex& b)
    {
        auto edge = std::make_unique<E>();
        // The results of setVertex() are not checked here, so a test has to pass vertices of the
        // types that E accepts.
        edge->setVertex(0, &a);
        edge->setVertex(1, &b);
        E& ref = *edge;
        edges.push_back(std::move(edge));
        return ref;
    }

    std::vector<std::unique_ptr<goc::graph::Vertex>> vertices;
    // Declared after the vertices and therefore destroyed before them, so an edge does not outlive
    // the vertices it was given by address.
    std::vector<std::unique_ptr<goc::graph::Edge>> edges;
};

/// A fresh temporary directory, removed with its contents at the end.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp() replaces the six X characters in place, which is why the pattern is a writable
        // string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "pos_graph_files_XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        // The overload with an error code reports a failed removal instead of throwing, as an
        // exception leaving a destructor would end the test program.
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // directory under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Only joins the path; nothing is created on disk.
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

private:
    std::string m_path;
};

// A file that cannot be opened and an empty file both give an empty string; use TempDir::exists()
// to tell them apart.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    // getline() drops the newline, and a final newline adds no extra entry: "a\nb\n" gives two
    // lines.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace goc::output::testsupport
