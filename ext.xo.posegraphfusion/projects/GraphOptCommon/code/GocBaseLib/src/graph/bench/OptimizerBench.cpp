// Optimiser benchmarks on public 2D pose graphs: the full optimisation from the initial estimate
// with Gauss-Newton and with Levenberg-Marquardt until chi2 stops falling, and a window of 100 or
// 300 poses sliding along M3500 with one Gauss-Newton iteration and the newest pose's covariance.
// POS_G2O_FILE names the graph file of the first graph (M3500 by default); the others are
// synthetic 10000-pose grid worlds with known noise, the second with four times the heading noise.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "graph/EdgeSE2.h"
#include "graph/GaussNewton.h"
#include "graph/GraphText.h"
#include "graph/LevenbergMarquardt.h"
#include "graph/MarginalFactor.h"
#include "graph/SparseOptimizer.h"
#include "graph/VertexSE2.h"
#include "testsupport/BenchTiming.h"
#include "testsupport/ManhattanWorld.h"

namespace goc::graph {
namespace {

using Clock = std::chrono::steady_clock;
using goc::testsupport::percentile;
using goc::testsupport::threadSeconds;

constexpr const char* kGraphFileVariable = "POS_G2O_FILE";
constexpr const char* kDefaultGraphFile = "m3500.g2o";
// A run has converged when an iteration lowers chi2 by less than this share.
constexpr double kConvergedDecrease = 1e-6;
constexpr int kMaxIterations = 100;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The graph file: POS_G2O_FILE, else M3500 from the shared data beside the source tree, else the
// copy of the optimiser tests.
std::string graphFilePath() {
    if (const char* named = std::getenv(kGraphFileVariable); named != nullptr && *named != '\0') {
        return named;
    }
    const std::string shared = std::string(POS_SHARED_GRAPH_DATA_DIR) + "/" + kDefaultGraphFile;
    if (std::ifstream(shared)) {
        return shared;
    }
    return std::string(POS_GRAPH_TEST_DATA_DIR) + "/" + kDefaultGraphFile;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct SyntheticGraph {
    const char* name;
    goc::testsupport::ManhattanWorldSettings settings;
};

const std::vector<SyntheticGraph>& syntheticGraphs() {
    static const std::vector<SyntheticGraph> graphs = [] {
        goc::testsupport::ManhattanWorldSettings noisy;
        noisy.sigmaTranslation = 0.05;
        noisy.sigmaHeading = 0.02;
        noisy.seed = 2;
        return std::vector<SyntheticGraph>{{"manhattan10000", {}}, {"manhattan10000noisy", noisy}};
    }();
    return graphs;
}

std::string graphName(std::size_t index) {
    if (index == 0) {
        const std::string path = graphFilePath();
        return path.substr(path.find_last_of('/') + 1);
    }
    return syntheticGraphs().at(index - 1).name;
}

// The text of every graph, made once.
const std::string& graphText(std::size_t index) {
    static std::vector<std::string> texts(1 + syntheticGraphs().size());
    std::string& text = texts.at(index);
    if (text.empty()) {
        text = index == 0 ? fileText(graphFilePath()) : goc::testsupport::manhattanWorldText(syntheticGraphs()[index - 1].settings);
    }
    return text;
}

void readBenchGraph(const std::string& text, SparseOptimizer& graph) {
    std::istringstream in(text);
    readGraph(in, graph);
}

// Levenberg-Marquardt with its own first damping, and with a small one given as the setting does.
enum class Algorithm { GaussNewton, LevenbergMarquardt, LevenbergMarquardtSmallLambda };
constexpr double kSmallInitialLambda = 1e-9;

std::unique_ptr<OptimizationAlgorithm> makeAlgorithm(Algorithm algorithm) {
    if (algorithm == Algorithm::GaussNewton) {
        return std::make_unique<GaussNewton>();
    }
    auto lm = std::make_unique<LevenbergMarquardt>();
    if (algorithm == Algorithm::LevenbergMarquardtSmallLambda) {
        lm->setUserInitialLambda(kSmallInitialLambda);
    }
    return lm;
}

void BM_Optimize(benchmark::State& state, std::size_t graphIndex, Algorithm algorithm) {
    const std::string& text = graphText(graphIndex);
    int iterations = 0;
    double chi2 = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        SparseOptimizer graph;
        readBenchGraph(text, graph);
        if (graph.vertices().empty()) {
            state.SkipWithError("the graph has no vertex");
            break;
        }
        graph.vertices().begin()->second->setFixed(true);
        graph.setOrdering(Ordering::ApproximateMinimumDegree);
        graph.setAlgorithm(makeAlgorithm(algorithm));
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        const double cpuStart = threadSeconds();
        iterations = 0;
        double before = graph.chi2();
        // One run of the algorithm, as optimize gives it, with the stopping rule between iterations.
        if (!graph.initializeOptimization()) {
            state.SkipWithError("nothing to optimise");
            break;
        }
        graph.computeActiveErrors();
        for (int i = 0; i < kMaxIterations; ++i) {
            const OptimizationAlgorithm::Result result = graph.algorithm()->solve(i, graph);
            if (result == OptimizationAlgorithm::Result::Fail) {
                state.SkipWithError("the iteration failed");
                break;
            }
            ++iterations;
            const double after = graph.chi2();
            const bool converged = before - after < kConvergedDecrease * before;
            before = after;
            if (converged || result == OptimizationAlgorithm::Result::Terminate) {
                break;
            }
        }
        cpu = threadSeconds() - cpuStart;
        state.SetIterationTime(seconds(Clock::now() - start));
        chi2 = graph.chi2();
    }
    state.counters["iterations"] = iterations;
    state.counters["chi2"] = chi2;
    state.counters["cpu_ms"] = cpu * 1e3;
}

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

// The covariance of the newest pose, the last rows of the Hessian: in natural order from the
// trailing block of the factor, in minimum-degree order through the factor's permutation.
bool newestPoseCovariance(const SparseOptimizer& graph, Eigen::Matrix3d& covariance) {
    const LinearSolver& solver = graph.linearSolver();
    if (solver.ordering() != Ordering::Natural) {
        const auto block = marginalCovariance(solver, static_cast<int>(solver.vectorD().size()) - 3, 3);
        if (block) {
            covariance = *block;
        }
        return block.has_value();
    }
    const auto r = sqrtMarginalInformation(solver, 3);
    if (!r) {
        return false;
    }
    const Eigen::Matrix3d rd(*r);
    covariance = (rd * rd.transpose()).inverse();
    return true;
}

void BM_M3500WindowStep(benchmark::State& state) {
    const int window = static_cast<int>(state.range(0));
    const Ordering ordering = state.range(1) == 0 ? Ordering::Natural : Ordering::ApproximateMinimumDegree;
    SparseOptimizer source;
    readBenchGraph(graphText(0), source);
    const int poses = static_cast<int>(source.vertices().size());
    // Edges by their younger pose; odometry to the previous pose for the new estimate.
    std::vector<std::vector<WindowEdge>> edgesOf(static_cast<size_t>(poses));
    std::vector<SE2> odometry(static_cast<size_t>(poses));
    for (const Edge* e : source.edges()) {
        const auto* se2 = dynamic_cast<const EdgeSE2*>(e);
        if (se2 == nullptr || e->vertex(0)->id() >= poses || e->vertex(1)->id() >= poses) {
            continue;
        }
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
        graph.setOrdering(ordering);
        int edgeId = 0;
        for (int k = 0; k < window; ++k) {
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
        for (int k = window; k < poses; ++k) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = threadSeconds();
            const SE2 previous = static_cast<const VertexSE2*>(graph.vertex(k - 1))->estimate();
            addWindowPose(graph, k, previous * odometry[static_cast<size_t>(k)]);
            for (const WindowEdge& w : edgesOf[static_cast<size_t>(k)]) {
                if (std::min(w.from, w.to) >= k - window) {
                    addWindowEdge(graph, w, edgeId++);
                }
            }
            graph.removeVertex(k - window);
            graph.vertex(k - window + 1)->setFixed(true);
            if (graph.optimize(1) != 1) {
                state.SkipWithError("Gauss-Newton failed");
                break;
            }
            if (!newestPoseCovariance(graph, covariance)) {
                state.SkipWithError("no covariance of the newest pose");
                break;
            }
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
        state.counters["p99_us"] = percentile(steps, 0.99) * 1e6;
        state.counters["cpu_median_us"] = percentile(cpuSteps, 0.5) * 1e6;
        state.counters["cpu_p99_us"] = percentile(cpuSteps, 0.99) * 1e6;
        state.counters["cpu_worst_us"] = percentile(cpuSteps, 1.0) * 1e6;
    }
}
BENCHMARK(BM_M3500WindowStep)
    ->ArgNames({"window", "amd"})
    ->Args({100, 0})
    ->Args({300, 0})
    ->Args({100, 1})
    ->Args({300, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One benchmark per graph and algorithm, named after the graph.
const bool kOptimizeRegistered = [] {
    const char* algorithms[] = {"GaussNewton", "LevenbergMarquardt", "LevenbergMarquardtLambda1e-9"};
    for (std::size_t g = 0; g <= syntheticGraphs().size(); ++g) {
        for (int a = 0; a < 3; ++a) {
            const std::string name = "BM_Optimize/" + graphName(g) + "/" + algorithms[a];
            benchmark::RegisterBenchmark(name.c_str(), BM_Optimize, g, static_cast<Algorithm>(a))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    return true;
}();

}  // namespace
}  // namespace goc::graph
