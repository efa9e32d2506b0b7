// Optimiser benchmarks on 2D pose graphs: the full optimisation from the initial estimate with
// Gauss-Newton and with Levenberg-Marquardt side by side, each until chi2 stops falling, and a
// window of 100 or 300 poses sliding along M3500 with one iteration of either per step and the
// newest pose's covariance.
// The graphs are every graph file of the shared data (POS_G2O_DIR names another folder), the one
// that POS_G2O_FILE names, and synthetic 10000-pose grid worlds with known noise, the second with
// four times the heading noise.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "graph/GaussNewton.h"
#include "graph/GraphText.h"
#include "graph/LevenbergMarquardt.h"
#include "graph/MarginalFactor.h"
#include "graph/SparseOptimizer.h"
#include "statistics/Percentile.h"
#include "testsupport/BenchTiming.h"
#include "testsupport/ManhattanWorld.h"
#include "testsupport/OptimizerRun.h"
#include "testsupport/PoseGraphFiles.h"
#include "testsupport/PoseGraphWindow.h"

namespace goc::graph {
namespace {

using Clock = std::chrono::steady_clock;
using goc::testsupport::OptimizerRun;
using pos::statistics::median;
using pos::statistics::percentile;
using goc::testsupport::threadSeconds;

constexpr const char* kGraphFileVariable = "POS_G2O_FILE";
constexpr const char* kWindowGraphFile = "m3500.g2o";
constexpr int kMaxIterations = 100;
// Levenberg-Marquardt has reached Gauss-Newton's chi2 within this share of it.
constexpr double kSameChi2 = 1e-6;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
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

std::string fileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// A graph of the benchmarks: a file or a synthetic grid world, its text made at first use.
struct BenchGraph {
    std::string name;
    std::string path;
    goc::testsupport::ManhattanWorldSettings world;
    std::string text;

    const std::string& graphText() {
        if (text.empty()) {
            text = path.empty() ? goc::testsupport::manhattanWorldText(world) : fileText(path);
        }
        return text;
    }
};

// The graph files of the shared data (or POS_G2O_DIR), else the M3500 copy of the optimiser tests.
std::vector<std::string> sharedGraphFiles() {
    std::vector<std::string> files =
        goc::testsupport::poseGraphFiles(goc::testsupport::poseGraphDir(POS_SHARED_GRAPH_DATA_DIR));
    if (files.empty()) {
        files.push_back(std::string(POS_GRAPH_TEST_DATA_DIR) + "/" + kWindowGraphFile);
    }
    return files;
}

std::vector<BenchGraph>& benchGraphs() {
    static std::vector<BenchGraph> graphs = [] {
        std::vector<BenchGraph> all;
        std::vector<std::string> files = sharedGraphFiles();
        if (const char* named = std::getenv(kGraphFileVariable); named != nullptr && *named != '\0') {
            if (std::find(files.begin(), files.end(), named) == files.end()) {
                files.emplace_back(named);
            }
        }
        for (const std::string& path : files) {
            all.push_back({fileName(path), path, {}, {}});
        }
        goc::testsupport::ManhattanWorldSettings noisy;
        noisy.sigmaTranslation = 0.05;
        noisy.sigmaHeading = 0.02;
        noisy.seed = 2;
        all.push_back({"manhattan10000", "", {}, {}});
        all.push_back({"manhattan10000noisy", "", noisy, {}});
        return all;
    }();
    return graphs;
}

void readBenchGraph(const std::string& text, SparseOptimizer& graph) {
    std::istringstream in(text);
    readGraph(in, graph);
}

// The graph read afresh, its first vertex fixed, in minimum-degree order; false for an empty one.
bool prepare(const std::string& text, SparseOptimizer& graph, std::unique_ptr<OptimizationAlgorithm> algorithm) {
    readBenchGraph(text, graph);
    if (graph.vertices().empty()) {
        return false;
    }
    graph.vertices().begin()->second->setFixed(true);
    graph.setOrdering(Ordering::ApproximateMinimumDegree);
    graph.setAlgorithm(std::move(algorithm));
    return true;
}

struct TimedRun {
    OptimizerRun run;
    double wall = 0.0;
    double cpu = 0.0;
};

TimedRun timedRun(SparseOptimizer& graph) {
    TimedRun timed;
    const Clock::time_point start = Clock::now();
    const double cpuStart = threadSeconds();
    timed.run = goc::testsupport::runOptimizer(graph, kMaxIterations, true);
    timed.cpu = threadSeconds() - cpuStart;
    timed.wall = seconds(Clock::now() - start);
    return timed;
}

// Gauss-Newton and Levenberg-Marquardt (initial lambda left to it) from the same initial estimate,
// each until chi2 stops falling; the time is that of both runs, the counters give the fastest run
// of each (the others lost time to the rest of the machine). Each run reads its graph just before
// it and frees it after it.
void BM_Optimize(benchmark::State& state, std::size_t graphIndex) {
    BenchGraph& bench = benchGraphs().at(graphIndex);
    const std::string& text = bench.graphText();
    TimedRun gn;
    TimedRun lm;
    double gnFastest = std::numeric_limits<double>::infinity();
    double lmFastest = std::numeric_limits<double>::infinity();
    double gnFastestCpu = gnFastest;
    double lmFastestCpu = lmFastest;
    const auto run = [&](std::unique_ptr<OptimizationAlgorithm> algorithm, TimedRun& timed) {
        state.PauseTiming();
        auto graph = std::make_unique<SparseOptimizer>();
        if (!prepare(text, *graph, std::move(algorithm))) {
            state.SkipWithError("the graph has no vertex");
            return false;
        }
        state.ResumeTiming();
        timed = timedRun(*graph);
        state.PauseTiming();
        graph.reset();
        state.ResumeTiming();
        if (timed.run.failed) {
            state.SkipWithError("an iteration failed");
            return false;
        }
        return true;
    };
    for (auto _ : state) {
        if (!run(std::make_unique<GaussNewton>(), gn) || !run(std::make_unique<LevenbergMarquardt>(), lm)) {
            break;
        }
        state.SetIterationTime(gn.wall + lm.wall);
        gnFastest = std::min(gnFastest, gn.wall);
        lmFastest = std::min(lmFastest, lm.wall);
        gnFastestCpu = std::min(gnFastestCpu, gn.cpu);
        lmFastestCpu = std::min(lmFastestCpu, lm.cpu);
    }
    state.counters["gn_iterations"] = gn.run.iterations;
    state.counters["gn_chi2"] = gn.run.finalChi2();
    state.counters["gn_ms"] = gnFastest * 1e3;
    state.counters["gn_cpu_ms"] = gnFastestCpu * 1e3;
    state.counters["lm_iterations"] = lm.run.iterations;
    state.counters["lm_chi2"] = lm.run.finalChi2();
    state.counters["lm_ms"] = lmFastest * 1e3;
    state.counters["lm_cpu_ms"] = lmFastestCpu * 1e3;
    // Iterations until Levenberg-Marquardt came within kSameChi2 of Gauss-Newton's chi2 (-1: never),
    // and its iterations that raised chi2.
    state.counters["lm_at_gn_chi2"] = lm.run.iterationsToReach(gn.run.finalChi2(), kSameChi2);
    state.counters["lm_rises"] = lm.run.rises();
}

// The window graph: M3500 of the shared data, else the copy of the optimiser tests.
std::string windowGraphPath() {
    const std::string shared = std::string(POS_SHARED_GRAPH_DATA_DIR) + "/" + kWindowGraphFile;
    if (std::ifstream(shared)) {
        return shared;
    }
    return std::string(POS_GRAPH_TEST_DATA_DIR) + "/" + kWindowGraphFile;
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

// One step of the application's cycle: the next pose and its edges in, the oldest out, one
// iteration (Levenberg-Marquardt from its initial lambda every step) and the newest covariance.
void BM_M3500WindowStep(benchmark::State& state) {
    const int window = static_cast<int>(state.range(0));
    const Ordering ordering = state.range(1) == 0 ? Ordering::Natural : Ordering::ApproximateMinimumDegree;
    const bool levenberg = state.range(2) != 0;
    SparseOptimizer source;
    readBenchGraph(fileText(windowGraphPath()), source);
    goc::testsupport::PoseGraphWindow slider(source, window);

    std::vector<double> steps;
    std::vector<double> cpuSteps;
    for (auto _ : state) {
        SparseOptimizer graph;
        graph.setOrdering(ordering);
        slider.fill(graph);
        graph.optimize(5);
        if (levenberg) {
            graph.setAlgorithm(std::make_unique<LevenbergMarquardt>());
        }

        steps.clear();
        cpuSteps.clear();
        Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
        while (true) {
            const Clock::time_point start = Clock::now();
            const double cpuStart = threadSeconds();
            if (!slider.advance(graph)) {
                break;
            }
            if (graph.optimize(1) != 1) {
                state.SkipWithError("the iteration failed");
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
        state.counters["median_us"] = median(steps) * 1e6;
        state.counters["p99_us"] = percentile(steps, 0.99) * 1e6;
        state.counters["cpu_median_us"] = median(cpuSteps) * 1e6;
        state.counters["cpu_p99_us"] = percentile(cpuSteps, 0.99) * 1e6;
        state.counters["cpu_worst_us"] = percentile(cpuSteps, 1.0) * 1e6;
    }
}
BENCHMARK(BM_M3500WindowStep)
    ->ArgNames({"window", "amd", "lm"})
    ->Args({100, 0, 0})
    ->Args({300, 0, 0})
    ->Args({100, 1, 0})
    ->Args({300, 1, 0})
    ->Args({100, 1, 1})
    ->Args({300, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One benchmark per graph, named after it.
const bool kOptimizeRegistered = [] {
    for (std::size_t g = 0; g < benchGraphs().size(); ++g) {
        const std::string name = "BM_Optimize/" + benchGraphs()[g].name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Optimize, g)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    return true;
}();

}  // namespace
}  // namespace goc::graph
