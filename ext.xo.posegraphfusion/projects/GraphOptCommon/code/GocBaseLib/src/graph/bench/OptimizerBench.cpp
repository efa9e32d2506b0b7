// M3500 benchmarks: the full optimisation from the initial estimate, and a 100-pose window
// sliding along the graph with one Gauss-Newton iteration and the newest pose's covariance.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "graph/EdgeSE2.h"
#include "graph/GraphText.h"
#include "graph/MarginalFactor.h"
#include "graph/SparseOptimizer.h"
#include "graph/VertexSE2.h"
#include "testsupport/BenchTiming.h"

namespace goc::graph {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOptimumChi2 = 146.08;
constexpr int kWindow = 100;

const std::string& m3500Text() {
    static const std::string text = [] {
        const std::string path = std::string(POS_GRAPH_TEST_DATA_DIR) + "/m3500.g2o";
        std::ifstream in(path);
        if (!in) {
            throw std::runtime_error("cannot open " + path);
        }
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

void readM3500(SparseOptimizer& graph) {
    std::istringstream in(m3500Text());
    readGraph(in, graph);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

using goc::testsupport::percentile;
using goc::testsupport::threadSeconds;

void BM_M3500ToOptimum(benchmark::State& state) {
    int iterations = 0;
    double first = 0.0;
    double later = 0.0;
    int laterCount = 0;
    for (auto _ : state) {
        SparseOptimizer graph;
        readM3500(graph);
        graph.vertex(0)->setFixed(true);
        graph.setOrdering(Ordering::ApproximateMinimumDegree);
        iterations = 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        while (graph.chi2() > kOptimumChi2 && iterations < 50) {
            if (graph.optimize(1) != 1) {
                state.SkipWithError("Gauss-Newton failed");
                break;
            }
            const Clock::time_point now = Clock::now();
            if (iterations == 0) {
                first += seconds(now - last);
            } else {
                later += seconds(now - last);
                ++laterCount;
            }
            last = now;
            ++iterations;
        }
        state.SetIterationTime(seconds(last - start));
    }
    // Means over the runs: the first iteration lays out and analyses the system.
    state.counters["iterations"] = iterations;
    state.counters["first_ms"] = first * 1e3 / static_cast<double>(state.iterations());
    state.counters["later_ms_each"] = laterCount > 0 ? later * 1e3 / laterCount : 0.0;
}
BENCHMARK(BM_M3500ToOptimum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

struct WindowEdge {
    int from;
    int to;
    SE2 measurement;
    Eigen::Matrix3d information;
};

void addWindowPose(SparseOptimizer& graph, int id, const SE2& estimate) {
    auto v = std::make_unique<VertexSE2>();
    v->setId(id);
    v->setEstimate(estimate);
    graph.addVertex(std::move(v));
}

void addWindowEdge(SparseOptimizer& graph, const WindowEdge& w, int id) {
    auto e = std::make_unique<EdgeSE2>();
    e->setId(id);
    e->setVertex(0, graph.vertex(w.from));
    e->setVertex(1, graph.vertex(w.to));
    e->setMeasurement(w.measurement);
    e->setInformation(w.information);
    graph.addEdge(std::move(e));
}

void BM_M3500WindowStep(benchmark::State& state) {
    SparseOptimizer source;
    readM3500(source);
    const int poses = static_cast<int>(source.vertices().size());
    // Edges by their younger pose; odometry to the previous pose for the new estimate.
    std::vector<std::vector<WindowEdge>> edgesOf(static_cast<size_t>(poses));
    std::vector<SE2> odometry(static_cast<size_t>(poses));
    for (const Edge* e : source.edges()) {
        const auto* se2 = static_cast<const EdgeSE2*>(e);
        const WindowEdge w{e->vertex(0)->id(), e->vertex(1)->id(), se2->measurement(), se2->information()};
        edgesOf[static_cast<size_t>(std::max(w.from, w.to))].push_back(w);
        if (w.to == w.from + 1) {
            odometry[static_cast<size_t>(w.to)] = w.measurement;
        }
    }

    std::vector<double> steps;
    std::vector<double> cpuSteps;
    for (auto _ : state) {
        SparseOptimizer graph;
        graph.setOrdering(Ordering::Natural);
        int edgeId = 0;
        for (int k = 0; k < kWindow; ++k) {
            addWindowPose(graph, k, static_cast<const VertexSE2*>(source.vertex(k))->estimate());
            for (const WindowEdge& w : edgesOf[static_cast<size_t>(k)]) {
                addWindowEdge(graph, w, edgeId++);
            }
        }
        graph.vertex(0)->setFixed(true);
        graph.optimize(5);

        steps.clear();
        cpuSteps.clear();
        Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
        for (int k = kWindow; k < poses; ++k) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = threadSeconds();
            const SE2 previous = static_cast<const VertexSE2*>(graph.vertex(k - 1))->estimate();
            addWindowPose(graph, k, previous * odometry[static_cast<size_t>(k)]);
            for (const WindowEdge& w : edgesOf[static_cast<size_t>(k)]) {
                if (std::min(w.from, w.to) >= k - kWindow) {
                    addWindowEdge(graph, w, edgeId++);
                }
            }
            graph.removeVertex(k - kWindow);
            graph.vertex(k - kWindow + 1)->setFixed(true);
            if (graph.optimize(1) != 1) {
                state.SkipWithError("Gauss-Newton failed");
                break;
            }
            const auto r = sqrtMarginalInformation(graph.linearSolver(), 3);
            if (!r) {
                state.SkipWithError("no marginal factor");
                break;
            }
            const Eigen::Matrix3d rd(*r);
            covariance = (rd * rd.transpose()).inverse();
            steps.push_back(seconds(Clock::now() - start));
            cpuSteps.push_back(threadSeconds() - cpuStart);
        }
        benchmark::DoNotOptimize(covariance);
        double total = 0.0;
        for (const double s : steps) {
            total += s;
        }
        state.SetIterationTime(total);
    }
    if (!steps.empty()) {
        state.counters["steps"] = static_cast<double>(steps.size());
        state.counters["median_us"] = percentile(steps, 0.5) * 1e6;
        state.counters["worst_us"] = percentile(steps, 1.0) * 1e6;
        state.counters["cpu_median_us"] = percentile(cpuSteps, 0.5) * 1e6;
        state.counters["cpu_p99_us"] = percentile(cpuSteps, 0.99) * 1e6;
        state.counters["cpu_worst_us"] = percentile(cpuSteps, 1.0) * 1e6;
    }
}
BENCHMARK(BM_M3500WindowStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace goc::graph
