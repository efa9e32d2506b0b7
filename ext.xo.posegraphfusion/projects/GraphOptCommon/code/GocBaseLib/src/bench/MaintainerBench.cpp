// The graph maintainer's window step at steady state: a new node with its odometry (and every
// fifth step an absolute pose), truncation to 100 or 300 nodes with marginalisation of the dropped one,
// one Gauss-Newton iteration, and pose and velocity halfway through the youngest interval with the
// marginal covariances of its two nodes.
#include "EstimateOutput.h"
#include "GraphMaintainer.h"
#include "statistics/Percentile.h"
#include "testsupport/BenchTiming.h"
#include "testsupport/PoseGraphBuilders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace goc::lib {
namespace {

using goc::testsupport::absPose;
using goc::testsupport::diag3;
using goc::testsupport::odometry;
using pos::statistics::median;
using pos::statistics::percentile;
using goc::testsupport::threadSeconds;

constexpr std::int64_t kInterval = 50000;
constexpr int kSteps = 2000;
constexpr int kAbsoluteEvery = 5;
constexpr double kSpeed = 1.0;      // metres per node interval
constexpr double kTurnRate = 0.01;  // radians per node interval

/// The true pose of node k on a circle driven at constant speed and turn rate.
Eigen::Vector3d truePose(int k)
{
    const double heading = kTurnRate * k;
    const double radius = kSpeed / kTurnRate;
    return Eigen::Vector3d(radius * std::sin(heading), radius * (1.0 - std::cos(heading)), heading);
}

void addStep(GraphMaintainer& graph, int k)
{
    const std::int64_t t = kInterval * (k + 1);
    const Eigen::Vector3d pose = truePose(k);
    graph.addOptimizableVertex(absPose(t, pose.x() + 0.05, pose.y() - 0.05, pose.z()));
    if (k > 0) {
        const double chord = 2.0 * (kSpeed / kTurnRate) * std::sin(kTurnRate / 2.0);
        graph.addOdometryIntervalEdge(odometry(t - kInterval, t, chord * std::cos(kTurnRate / 2.0),
                                               chord * std::sin(kTurnRate / 2.0), kTurnRate, diag3(0.01, 0.01, 0.0001)),
                                      20, t - kInterval, t);
    }
    if (k % kAbsoluteEvery == 0) {
        graph.addAbsolutePose(absPose(t, pose.x(), pose.y(), pose.z(), diag3(0.5, 0.5, 0.01)), 10);
    }
}

void BM_MaintainerWindowStep(benchmark::State& state)
{
    GraphMaintainerParams params;
    params.disableMarginalization = state.range(0) == 0;
    const int nodes = static_cast<int>(state.range(1));
    std::vector<double> steps;
    for (auto _ : state) {
        GraphMaintainer graph(params);
        graph.initializeOptimizer();
        for (int k = 0; k < nodes; ++k) {
            addStep(graph, k);
        }
        graph.optimize(3);
        steps.clear();
        goc::AbsPoseEstimate pose;
        goc::VelocityEstimate velocity;
        for (int k = nodes; k < nodes + kSteps; ++k) {
            const double start = threadSeconds();
            addStep(graph, k);
            graph.truncateByNumberVertices(static_cast<std::uint64_t>(nodes));
            graph.optimize(1);
            const std::int64_t youngestTime = kInterval * (k + 1);
            if (!estimatePoseAndVelocityAt(youngestTime - kInterval / 2, graph, false, velocity, pose)) {
                state.SkipWithError("no estimate");
                break;
            }
            steps.push_back(threadSeconds() - start);
        }
        benchmark::DoNotOptimize(pose);
        benchmark::DoNotOptimize(velocity);
        if (graph.getNumOfOptimizableVertices() != static_cast<std::uint64_t>(nodes)) {
            state.SkipWithError("the window did not keep its size");
        }
        double total = 0.0;
        for (const double s : steps) {
            total += s;
        }
        state.SetIterationTime(total);
    }
    state.counters["steps"] = static_cast<double>(steps.size());
    state.counters["cpu_median_us"] = median(steps) * 1e6;
    state.counters["cpu_p99_us"] = percentile(steps, 0.99) * 1e6;
    state.counters["cpu_worst_us"] = percentile(steps, 1.0) * 1e6;
}
BENCHMARK(BM_MaintainerWindowStep)
    ->ArgNames({"marginalise", "nodes"})
    ->Args({1, 100})
    ->Args({0, 100})
    ->Args({1, 300})
    ->Args({0, 300})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace goc::lib
