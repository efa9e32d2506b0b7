// Levenberg-Marquardt: its damping schedule on small graphs, its convergence beside Gauss-Newton
// on the pose graphs of the shared data and on synthetic grid worlds, and a window optimised one
// iteration per cycle as the application does.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cctype>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "graph/GaussNewton.h"
#include "graph/LevenbergMarquardt.h"
#include "testsupport/ManhattanWorld.h"
#include "testsupport/OptimizerRun.h"
#include "testsupport/PoseGraphFiles.h"
#include "testsupport/PoseGraphWindow.h"

namespace goc::graph {
namespace {

using testing::addOdometry;
using testing::addPose;

// An initial lambda of 0 selects defaultInitialLambda. The graph owns the optimiser, so the
// returned pointer is good only until another algorithm is set on the graph.
LevenbergMarquardt* useLevenbergMarquardt(SparseOptimizer& graph, double initialLambda = 0.0) {
    LevenbergMarquardtOptions options;
    options.initialLambda = initialLambda;
    auto lm = std::make_unique<LevenbergMarquardt>(options);
    LevenbergMarquardt* raw = lm.get();
    graph.setAlgorithm(std::move(lm));
    return raw;
}

// The entries are inverse variances: 1 / 0.1² = 100 for each translation axis and 1 / 0.001² = 1e6
// for the heading.
Eigen::Matrix3d anisotropicInformation() {
    // Translation known to decimetres, heading to a thousandth of a radian.
    return Eigen::Vector3d(100.0, 100.0, 1e6).asDiagonal();
}

TEST(LevenbergMarquardtDamping, IsTheDiagonalOfTheHessianScaledByLambda) {
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(1.2, 0.3, 0.1));
    addPose(graph, 2, SE2(2.5, 0.1, -0.2));
    addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0), anisotropicInformation());
    addOdometry(graph, 1, 1, 2, SE2(1.0, 0.0, 0.0), anisotropicInformation());
    ASSERT_TRUE(graph.initializeOptimization());
    graph.buildSystem();
    // Dense copies of the undamped system, taken before any solve, serve as the reference for all
    // three lambdas.
    const Eigen::MatrixXd h(graph.system().hessian());
    const Eigen::VectorXd b = graph.system().b();
    for (const double lambda : {1e-6, 0.5, 30.0}) {
        ASSERT_TRUE(graph.solveSystem(lambda));
        // Each pass starts again from the undamped matrix. Agreement at the second and third
        // lambda therefore also shows that the damping of one solve does not carry over into the
        // next.
        Eigen::MatrixXd damped = h;
        damped.diagonal() += lambda * h.diagonal();
        const Eigen::VectorXd expected = damped.ldlt().solve(b);
        EXPECT_LE((graph.solution() - expected).norm(), 1e-10 * expected.norm()) << lambda;
        // All diagonal entries lie within the damping bounds here, so the scale is the diagonal
        // itself, without clamping.
        EXPECT_EQ(graph.system().dampingScale(), h.diagonal()) << lambda;
    }
}

TEST(LevenbergMarquardtDamping, ARowWithoutInformationIsDampedByTheLowerBound) {
    // A pose held by one relative pose whose heading information is all but zero.
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(1.0, 0.5, 0.0));
    addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0), Eigen::Vector3d(4.0, 4.0, 1e-12).asDiagonal());
    ASSERT_TRUE(graph.initializeOptimization());
    graph.buildSystem();
    const Eigen::Vector3d scale = graph.system().dampingScale();
    // The heading entry is about 1e-12. Scaling it by lambda would leave that direction
    // practically undamped, so the lower bound takes its place, while the two translation entries
    // of 4 pass unchanged.
    EXPECT_EQ(scale(2), DampingBounds{}.min);
    EXPECT_EQ(scale.head<2>(), Eigen::Vector2d(4.0, 4.0));
}

// Poses tied only to fixed poses: the errors are linear, every step is kept.
void buildLinearPose(SparseOptimizer& graph) {
    // Pose 2 is the only free vertex and its two edges disagree: the first places it at (1, 0, 0),
    // the second at (2, 1, 0.1). It starts away from both, so there is chi2 to gain, but some of
    // it remains at the optimum.
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(4.0, 1.0, 0.0), true);
    addPose(graph, 2, SE2(0.5, 0.5, 0.2));
    addOdometry(graph, 0, 0, 2, SE2(1.0, 0.0, 0.0), anisotropicInformation());
    addOdometry(graph, 1, 1, 2, SE2(-2.0, 0.0, 0.1));
}

TEST(LevenbergMarquardtOptions, AValueTheOptimiserCannotUseIsNamedWhenItIsBuilt) {
    using Options = LevenbergMarquardtOptions;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* option;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        // Values travel as double, which is why maxTrials casts its value back to int.
        void (*spoil)(Options&, double);
        double value;
    };
    // Each case spoils one option of an otherwise default set. Some values are limits: a
    // lambdaFactor of exactly 1 would leave lambda unchanged after a kept or a refused step, and a
    // roundOffDecrease of exactly 1 is already too large.
    const Case cases[] = {
        {"initialLambda", [](Options& o, double v) { o.initialLambda = v; }, -1e-3},
        {"initialLambda", [](Options& o, double v) { o.initialLambda = v; }, nan},
        {"initialLambda", [](Options& o, double v) { o.initialLambda = v; }, inf},
        {"defaultInitialLambda", [](Options& o, double v) { o.defaultInitialLambda = v; }, 0.0},
        {"minLambda", [](Options& o, double v) { o.minLambda = v; }, -1e-10},
        {"lambdaFactor", [](Options& o, double v) { o.lambdaFactor = v; }, 1.0},
        {"lambdaFactor", [](Options& o, double v) { o.lambdaFactor = v; }, nan},
        {"maxTrials", [](Options& o, double v) { o.maxTrials = static_cast<int>(v); }, 0.0},
        {"roundOffDecrease", [](Options& o, double v) { o.roundOffDecrease = v; }, -1e-12},
        {"roundOffDecrease", [](Options& o, double v) { o.roundOffDecrease = v; }, 1.0},
        {"damping.min", [](Options& o, double v) { o.damping.min = v; }, 0.0},
        {"damping.max", [](Options& o, double v) { o.damping.max = v; }, 1e-7},
        {"damping.max", [](Options& o, double v) { o.damping.max = v; }, inf},
    };
    for (const Case& c : cases) {
        Options options;
        c.spoil(options, c.value);
        try {
            LevenbergMarquardt lm(options);
            ADD_FAILURE() << c.option << " " << c.value << " was taken";
        } catch (const std::invalid_argument& error) {
            // The message has to name the option, so that whoever configures the optimiser can
            // tell which value was rejected.
            EXPECT_NE(std::string(error.what()).find(std::string("option ") + c.option + " must be"), std::string::npos)
                << error.what();
        }
    }
    // The defaults, a given initial lambda and equal damping bounds are all usable.
    Options usable;
    usable.initialLambda = 0.5;
    usable.damping.max = usable.damping.min;
    EXPECT_NO_THROW(LevenbergMarquardt{});
    EXPECT_NO_THROW(LevenbergMarquardt{usable});
}

TEST(LevenbergMarquardtOptions, TheDampingBoundsAndTheFactorAreTheOnesGiven) {
    // The pose of ARowWithoutInformationIsDampedByTheLowerBound, solved once by an optimiser whose
    // lower damping bound and lambda factor are not the defaults.
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(1.0, 0.5, 0.0));
    addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0), Eigen::Vector3d(4.0, 4.0, 1e-12).asDiagonal());
    LevenbergMarquardtOptions options;
    options.initialLambda = 0.8;
    options.lambdaFactor = 2.0;
    options.damping = {1e-3, 3.0};
    graph.setAlgorithm(std::make_unique<LevenbergMarquardt>(options));
    ASSERT_EQ(graph.optimize(1), 1);
    // The diagonal (4, 4, 1e-12) is clamped to [1e-3, 3] at both ends: 4 comes down to 3 and 1e-12
    // goes up to 1e-3.
    EXPECT_EQ(graph.system().dampingScale(), Eigen::Vector3d(3.0, 3.0, 1e-3));
    // The single step is kept, so lambda is divided by the given factor: 0.8 / 2 = 0.4.
    EXPECT_DOUBLE_EQ(static_cast<const LevenbergMarquardt&>(*graph.algorithm()).currentLambda(), 0.4);
}

TEST(LevenbergMarquardtSchedule, AKeptStepDividesLambdaByTenDownToItsFloor) {
    struct Case {
        double initial;
        double used;  // the damping of the first (kept) trial
        double after;
    };
    // The first case shows that 0 means the default. In the third, 3e-10 / 10 would be 3e-11,
    // which is below the floor, so lambda stops at minLambda.
    const Case cases[] = {
        {0.0, LevenbergMarquardtOptions{}.defaultInitialLambda, LevenbergMarquardtOptions{}.defaultInitialLambda / 10.0},
        {0.7, 0.7, 0.07},
        {3e-10, 3e-10, LevenbergMarquardtOptions{}.minLambda},
        // Given below the floor, lambda is not raised by a kept step.
        {1e-12, 1e-12, 1e-12},
    };
    for (const Case& c : cases) {
        SparseOptimizer graph;
        buildLinearPose(graph);
        const double before = graph.chi2();
        LevenbergMarquardt* lm = useLevenbergMarquardt(graph, c.initial);
        EXPECT_EQ(graph.optimize(1), 1) << c.initial;
        // The damping of the first trial is the initial value passed on unchanged, so it is
        // compared exactly. The lambda after the step is the result of a division and is compared
        // with a few units of rounding allowed.
        EXPECT_EQ(graph.lastDamping(), c.used) << c.initial;
        EXPECT_DOUBLE_EQ(lm->currentLambda(), c.after) << c.initial;
        EXPECT_LT(graph.chi2(), before) << c.initial;
    }
}

TEST(LevenbergMarquardtSchedule, EachRunStartsFromTheInitialLambda) {
    SparseOptimizer graph;
    buildLinearPose(graph);
    LevenbergMarquardt* lm = useLevenbergMarquardt(graph, 0.5);
    ASSERT_EQ(graph.optimize(2), 2);
    // Two kept steps divide twice: 0.5 / 10 / 10 = 0.005. A run that went on from there would show
    // this value below instead of 0.5.
    EXPECT_DOUBLE_EQ(lm->currentLambda(), 0.005);
    // Putting the pose back gives the second run something to gain again, and the errors are
    // recomputed so that they belong to the restored pose.
    static_cast<VertexSE2*>(graph.vertex(2))->setEstimate(SE2(0.5, 0.5, 0.2));
    graph.computeActiveErrors();
    ASSERT_EQ(graph.optimize(1), 1);
    EXPECT_EQ(graph.lastDamping(), 0.5);
}

// A relative pose whose Jacobians point the wrong way: every step it proposes raises chi2.
class ReversedEdgeSE2 : public EdgeSE2 {
public:
    // Negating both Jacobians flips the sign of the gradient, in which they appear once, but not
    // that of the Hessian, in which they appear twice. The solver therefore proposes the exact
    // opposite of a useful step, whatever the damping.
    void linearizeOplus() override {
        EdgeSE2::linearizeOplus();
        jacobianXi_ = -jacobianXi_;
        jacobianXj_ = -jacobianXj_;
    }
};

TEST(LevenbergMarquardtSchedule, ARefusedStepIsUndoneAndMultipliesLambdaByTen) {
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(1.3, 0.4, 0.3));
    auto e = std::make_unique<ReversedEdgeSE2>();
    e->setVertex(0, graph.vertex(0));
    e->setVertex(1, graph.vertex(1));
    e->setMeasurement(SE2(1.0, 0.0, 0.0));
    e->setInformation(anisotropicInformation());
    ASSERT_TRUE(graph.addEdge(std::move(e)));
    const double before = graph.chi2();
    LevenbergMarquardt* lm = useLevenbergMarquardt(graph);
    // Ten refusals end the run after its first iteration, the estimate as it was.
    EXPECT_EQ(graph.optimize(5), 1);
    const double first = LevenbergMarquardtOptions{}.defaultInitialLambda;
    // The ten trials use first, first * 10 and so on up to first * 1e9. The tenth refusal
    // multiplies once more, which leaves lambda at first * 1e10 although no solve has used that
    // value.
    EXPECT_DOUBLE_EQ(graph.lastDamping(), first * 1e9);
    EXPECT_DOUBLE_EQ(lm->currentLambda(), first * 1e10);
    // The estimate and chi2 are compared exactly. Taking a step back by adding its negative could
    // leave round-off behind; restoring the saved state does not.
    EXPECT_EQ(static_cast<VertexSE2*>(graph.vertex(1))->estimate().toVector(), Eigen::Vector3d(1.3, 0.4, 0.3));
    EXPECT_EQ(graph.chi2(), before);
}

TEST(LevenbergMarquardtSchedule, AGraphAtItsOptimumEndsTheRunAtTheFirstSolve) {
    // A chain that fits its measurements exactly: no step has anything to gain.
    SparseOptimizer graph;
    addPose(graph, 0, SE2(), true);
    addPose(graph, 1, SE2(1.0, 0.0, 0.0));
    addPose(graph, 2, SE2(2.0, 0.0, 0.0));
    addOdometry(graph, 0, 0, 1, SE2(1.0, 0.0, 0.0));
    addOdometry(graph, 1, 1, 2, SE2(1.0, 0.0, 0.0));
    ASSERT_EQ(graph.chi2(), 0.0);
    LevenbergMarquardt* lm = useLevenbergMarquardt(graph, 1.0);
    // One iteration out of five is used. Lambda stays at 1.0, so the step counts neither as kept,
    // which would divide it, nor as refused, which would multiply it.
    EXPECT_EQ(graph.optimize(5), 1);
    EXPECT_EQ(graph.lastDamping(), 1.0);
    EXPECT_EQ(lm->currentLambda(), 1.0);
    EXPECT_EQ(static_cast<VertexSE2*>(graph.vertex(2))->estimate().toVector(), Eigen::Vector3d(2.0, 0.0, 0.0));
}

// Convergence beside Gauss-Newton: a graph text and where it comes from.
struct ConvergenceCase {
    // Becomes the suffix of the test's name, so it has to be unique among the cases.
    std::string name;
    std::string path;  // empty for a synthetic grid world
    goc::testsupport::ManhattanWorldSettings world;
};

// Graph files above this many vertices run in optimised builds only (the optimiser benchmark
// covers them everywhere): at -O0 with the sanitizers a run of one takes minutes.
#ifdef NDEBUG
constexpr std::size_t kMaxFileVertices = 1000000;
#else
// High enough for M3500, the fallback graph, to run in unoptimised builds too.
constexpr std::size_t kMaxFileVertices = 5000;
#endif
// Gauss-Newton's iterations to convergence, and the iterations Levenberg-Marquardt may take more.
constexpr int kMaxIterations = 100;
// Levenberg-Marquardt's budget is relative to Gauss-Newton's own count: if that took 5 iterations,
// 7 are allowed.
constexpr int kExtraIterations = 2;
constexpr double kSameChi2 = 1e-6;

// Evaluated when googletest registers the tests, not when they run, so the set of tests depends on
// the graph files present at that moment.
std::vector<ConvergenceCase> convergenceCases() {
    std::vector<ConvergenceCase> cases;
    const std::string dir = goc::testsupport::poseGraphDir(POS_SHARED_GRAPH_DATA_DIR);
    std::vector<std::string> files = goc::testsupport::poseGraphFiles(dir);
    if (files.empty()) {
        // Without shared graph files, the copy of M3500 kept beside the tests still provides one
        // real graph.
        files.push_back(testing::kM3500Path);
    }
    for (const std::string& path : files) {
        // With no slash in the path, find_last_of returns npos, and npos + 1 wraps to 0, which
        // keeps the whole string. The next line drops a four-character extension, so
        // data/m3500.g2o becomes m3500.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        cases.push_back({name.substr(0, name.size() - 4), path, {}});
    }
    const auto grid = [](int poses, int cells, double sigmaTranslation, double sigmaHeading, double turns,
                         std::uint32_t seed) {
        goc::testsupport::ManhattanWorldSettings s;
        s.poses = poses;
        s.gridCells = cells;
        s.sigmaTranslation = sigmaTranslation;
        s.sigmaHeading = sigmaHeading;
        s.turnProbability = turns;
        s.seed = seed;
        return s;
    };
    // Each world has its own fixed seed, so the graphs repeat from run to run. The cases differ
    // from the first mainly in which noise dominates, how often the path turns and how large the
    // grid is.
    cases.push_back({"grid", "", grid(800, 15, 0.02, 0.005, 0.3, 11)});
    cases.push_back({"gridNoisy", "", grid(800, 15, 0.05, 0.02, 0.3, 12)});
    cases.push_back({"gridHeadingNoise", "", grid(800, 15, 0.01, 0.03, 0.3, 13)});
    cases.push_back({"gridNoisyStraights", "", grid(800, 15, 0.03, 0.03, 0.1, 16)});
    cases.push_back({"gridLongStraights", "", grid(800, 30, 0.05, 0.02, 0.1, 14)});
    cases.push_back({"gridTranslationNoise", "", grid(800, 12, 0.2, 0.002, 0.4, 15)});
    return cases;
}

class ConvergenceBesideGaussNewton : public ::testing::TestWithParam<ConvergenceCase> {
protected:
    enum class Load { Ready, TooBig, Empty };

    // Reads the case's graph from scratch on every call, so both optimisers start from identical
    // estimates.
    Load load(SparseOptimizer& graph) const {
        const ConvergenceCase& c = GetParam();
        if (c.path.empty()) {
            std::istringstream in(goc::testsupport::manhattanWorldText(c.world));
            readGraph(in, graph);
        } else {
            std::ifstream in(c.path);
            readGraph(in, graph);
        }
        // A file that could not be opened also ends up here, since reading from a failed stream
        // gives no lines. The check has to come before the first vertex is dereferenced below.
        if (graph.vertices().empty()) {
            return Load::Empty;
        }
        if (graph.vertices().size() > kMaxFileVertices) {
            return Load::TooBig;
        }
        // Relative measurements do not determine where the graph as a whole lies. Holding one
        // vertex removes that freedom, without which the undamped Gauss-Newton system would be
        // singular.
        graph.vertices().begin()->second->setFixed(true);
        graph.setOrdering(Ordering::ApproximateMinimumDegree);
        return Load::Ready;
    }
};

TEST_P(ConvergenceBesideGaussNewton, LevenbergMarquardtReachesTheGaussNewtonChi2AsFast) {
    SparseOptimizer gn;
    const Load loaded = load(gn);
    // Only the size limit skips the test. An empty graph fails it at the assertion below, so a
    // missing or unreadable file cannot pass unnoticed.
    if (loaded == Load::TooBig) {
        GTEST_SKIP() << "more than " << kMaxFileVertices << " vertices";
    }
    ASSERT_EQ(loaded, Load::Ready) << "no vertex in " << GetParam().path;
    const goc::testsupport::OptimizerRun gnRun = goc::testsupport::runOptimizer(gn, kMaxIterations, true);
    ASSERT_FALSE(gnRun.failed);

    SparseOptimizer lm;
    ASSERT_EQ(load(lm), Load::Ready);
    useLevenbergMarquardt(lm);
    const int allowed = gnRun.iterations + kExtraIterations;
    const goc::testsupport::OptimizerRun lmRun = goc::testsupport::runOptimizer(lm, allowed, false);
    ASSERT_FALSE(lmRun.failed);
    // Steps that would raise chi2 are refused, so chi2 must not go up between iterations on any
    // graph.
    EXPECT_EQ(lmRun.rises(), 0);
    // A negative result means that the Gauss-Newton chi2 was not reached within the allowed
    // iterations.
    const int reached = lmRun.iterationsToReach(gnRun.finalChi2(), kSameChi2);
    EXPECT_GE(reached, 0) << "Levenberg-Marquardt ended at chi2 " << lmRun.finalChi2() << " after "
                          << lmRun.iterations << " iterations, Gauss-Newton at " << gnRun.finalChi2();
    EXPECT_LE(reached, allowed);
    std::cout << GetParam().name << ": Gauss-Newton " << gnRun.iterations << " iterations to chi2 "
              << gnRun.finalChi2() << ", Levenberg-Marquardt there in " << reached << " (chi2 " << lmRun.finalChi2()
              << " after " << lmRun.iterations << ")\n";
}

INSTANTIATE_TEST_SUITE_P(Graphs, ConvergenceBesideGaussNewton, ::testing::ValuesIn(convergenceCases()),
                         [](const ::testing::TestParamInfo<ConvergenceCase>& info) {
                             std::string name;
                             for (const char ch : info.param.name) {
                                 // Googletest accepts only letters, digits and underscores in a
                                 // parameter name, so a file name such as a-b.1 becomes a_b_1. The
                                 // cast is needed because isalnum is undefined for negative char
                                 // values.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             }
                             return name;
                         });

// The application's mode: a window of M3500 optimised one Levenberg-Marquardt iteration per cycle,
// every cycle a new run from the initial lambda.
class LevenbergMarquardtWindow : public ::testing::TestWithParam<double> {
protected:
    static constexpr int kWindow = 100;

    // The order matters: the window is built from the loaded source graph and then fills graph_,
    // and the optimiser goes in last. Both tests thus start from a full window that has not been
    // optimised yet.
    void SetUp() override {
        testing::loadM3500(source_);
        window_ = std::make_unique<goc::testsupport::PoseGraphWindow>(source_, kWindow);
        graph_.setOrdering(Ordering::ApproximateMinimumDegree);
        window_->fill(graph_);
        lm_ = useLevenbergMarquardt(graph_, GetParam());
    }

    // Mirrors the optimiser's rule that 0 stands for the default, so the tests can state the
    // damping expected for either parameter.
    double firstLambda() const {
        return GetParam() > 0.0 ? GetParam() : LevenbergMarquardtOptions{}.defaultInitialLambda;
    }

    // Declared before window_, which is built from it, and therefore destroyed after it.
    SparseOptimizer source_;
    std::unique_ptr<goc::testsupport::PoseGraphWindow> window_;
    SparseOptimizer graph_;
    LevenbergMarquardt* lm_ = nullptr;
};

TEST_P(LevenbergMarquardtWindow, AtItsOptimumACycleSolvesOnceAndMovesNothing) {
    graph_.setAlgorithm(std::make_unique<GaussNewton>());
    ASSERT_EQ(graph_.optimize(10), 10);
    // Setting Gauss-Newton replaced the optimiser installed by SetUp, so a new one is created and
    // lm_ is pointed at it.
    lm_ = useLevenbergMarquardt(graph_, GetParam());
    const double optimum = graph_.chi2();
    // The window's vertex ids start at 0, so the newest pose has id 99.
    const Eigen::Vector3d newest = static_cast<VertexSE2*>(graph_.vertex(kWindow - 1))->estimate().toVector();
    for (int cycle = 0; cycle < 20; ++cycle) {
        EXPECT_EQ(graph_.optimize(1), 1) << cycle;
        // One damped system, at the initial lambda: no refused step.
        EXPECT_EQ(graph_.lastDamping(), firstLambda()) << cycle;
        // There is no tolerance: a step that raises chi2 even by round-off must not be kept, or
        // tiny increases could add up over many cycles.
        EXPECT_LE(graph_.chi2(), optimum) << cycle;
        EXPECT_LE((static_cast<VertexSE2*>(graph_.vertex(kWindow - 1))->estimate().toVector() - newest).norm(), 1e-9);
    }
}

TEST_P(LevenbergMarquardtWindow, SlidingOneIterationPerCycleNeverRaisesChi2) {
    ASSERT_GT(graph_.optimize(10), 0);
    // Ends after 120 cycles, or earlier once the window cannot advance any further.
    for (int cycle = 0; cycle < 120 && window_->advance(graph_); ++cycle) {
        // Advancing changes the graph's elements, so the active set and its errors are renewed
        // before chi2 is read. Otherwise the value kept for comparison would not describe the
        // graph that optimize starts from.
        ASSERT_TRUE(graph_.initializeOptimization());
        graph_.computeActiveErrors();
        const double before = graph_.chi2();
        ASSERT_EQ(graph_.optimize(1), 1) << cycle;
        EXPECT_LE(graph_.chi2(), before) << cycle;
    }
}

// The value 0.0 runs the window with the default initial lambda, and 1e-4 with one given
// explicitly.
INSTANTIATE_TEST_SUITE_P(InitialLambda, LevenbergMarquardtWindow, ::testing::Values(0.0, 1e-4));

}  // namespace
}  // namespace goc::graph
