// The fusion library's cycle at steady state: one node interval of odometry and one absolute pose
// in, the graph update and optimisation, and the estimate with its marginal covariance, with 100
// optimizable vertices and marginalisation on.
#include "GocBaseLib.h"
#include "statistics/Percentile.h"
#include "testsupport/BenchTiming.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/SimulatedDrive.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace goc::lib {
namespace {

using pos::statistics::median;
using pos::statistics::percentile;
using goc::testsupport::SimulatedDrive;
using goc::testsupport::threadSeconds;

constexpr std::int64_t kBenchStart = 1000000;
constexpr std::int64_t kNodeInterval = 50000;
constexpr int kWindow = 100;
// Twice the window, so that the measured steps begin well after the window has filled.
constexpr int kWarmUpSteps = 2 * kWindow;
constexpr int kMeasuredSteps = 2000;

void BM_LibraryCycle(benchmark::State& state)
{
    BaseLibParams params = BaseLibParams::applicationDefaults();
    params.maxNumOptimizableVerticesUserDefined = kWindow;
    params.disableMarginalization = false;
    params.linearSolverFlag = true;  // covariances from the marginal information
    const SimulatedDrive drive(20.0, {{10.0, 0.0}, {1.0, 0.05}}, kBenchStart);
    goc::testsupport::CapturedLog quiet(0);
    std::vector<double> steps;
    std::uint64_t vertices = 0;
    for (auto _ : state) {
        // Seeded anew in each iteration, so every run sees the same noise on the absolute poses.
        std::mt19937 random(65);
        BaseLib lib(&params);
        lib.reset();
        // Supplies the interval that ends at the first node's time, which is why step 0 below adds
        // no odometry.
        lib.addOdometry(drive.odometry(kBenchStart - kNodeInterval, kBenchStart), 0);
        steps.clear();
        goc::AbsPoseEstimate pose;
        goc::VelocityEstimate velocity;
        // Runs k from 0 to 2200; only k = 201 to 2200 are recorded, which makes exactly 2000
        // samples.
        for (int k = 0; k <= kWarmUpSteps + kMeasuredSteps; ++k) {
            std::int64_t t = kBenchStart + kNodeInterval * k;
            // Read before the inputs are made, so a step's time includes simulating its odometry
            // and absolute pose.
            const double start = threadSeconds();
            if (k > 0) {
                lib.addOdometry(drive.odometry(t - kNodeInterval, t), 0);
            }
            lib.addGlobalPose(drive.absolutePose(t, random, 0.3, 0.01), 0);
            lib.updatePoseAndVelocityGraph();
            lib.estimatePoseAndVelocity(t, pose, velocity);
            lib.updateStatistics();
            if (k > kWarmUpSteps) {
                steps.push_back(threadSeconds() - start);
            }
        }
        benchmark::DoNotOptimize(pose);
        vertices = lib.getLibInfo().getOptimizableVerticesCount();
        // A window of another size would make the times incomparable, so the run is reported as an
        // error.
        if (vertices != static_cast<std::uint64_t>(kWindow)) {
            state.SkipWithError("the window did not stay at 100 vertices");
        }
        double total = 0.0;
        for (const double s : steps) {
            total += s;
        }
        // The iteration's time is the sum of the recorded steps, leaving out set-up and warm-up.
        state.SetIterationTime(total);
        lib.destroyGraph();
    }
    // The steps are cleared in each iteration, so these counters describe the last one only.
    state.counters["steps"] = static_cast<double>(steps.size());
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["cpu_median_us"] = median(steps) * 1e6;
    state.counters["cpu_p99_us"] = percentile(steps, 0.99) * 1e6;
    state.counters["cpu_worst_us"] = percentile(steps, 1.0) * 1e6;
}
// Manual time is needed for the sum set above to be what the benchmark reports.
BENCHMARK(BM_LibraryCycle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace goc::lib
