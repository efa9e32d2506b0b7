#include "BaseLibParams.h"

#include <gtest/gtest.h>

namespace goc::lib {
namespace {

TEST(BaseLibParams, InitialAndApplicationValues)
{
    const BaseLibParams initial;
    const BaseLibParams application = BaseLibParams::applicationDefaults();

    struct Row {
        const char* name;
        double initial;
        double application;
    };
    const Row rows[] = {
        {"maxNumOptimizableVerticesUserDefined", double(initial.maxNumOptimizableVerticesUserDefined),
         double(application.maxNumOptimizableVerticesUserDefined)},
        {"timingControllerTarget", initial.timingControllerTarget, application.timingControllerTarget},
        {"intervalLengthOptimVertices_us", double(initial.intervalLengthOptimVertices_us),
         double(application.intervalLengthOptimVertices_us)},
        {"extrapolateWithVelocity", double(initial.extrapolateWithVelocity),
         double(application.extrapolateWithVelocity)},
        {"numOptimizerIterations", double(initial.numOptimizerIterations), double(application.numOptimizerIterations)},
        {"useOdometryForNodes", double(initial.useOdometryForNodes), double(application.useOdometryForNodes)},
        {"odometrySrcsCnt", double(initial.odometrySrcsCnt), double(application.odometrySrcsCnt)},
        {"globalPoseSrcsCnt", double(initial.globalPoseSrcsCnt), double(application.globalPoseSrcsCnt)},
        {"maxOdometrySampleAge_s", initial.maxOdometrySampleAge_s, application.maxOdometrySampleAge_s},
        {"maxGlobalPoseSampleAge_s", initial.maxGlobalPoseSampleAge_s, application.maxGlobalPoseSampleAge_s},
        {"globalPoseTimeAlignment", double(initial.globalPoseTimeAlignment),
         double(application.globalPoseTimeAlignment)},
        {"disableMarginalization", double(initial.disableMarginalization), double(application.disableMarginalization)},
        {"writeRMatrix", double(initial.writeRMatrix), double(application.writeRMatrix)},
        {"useRobustKernel", double(initial.useRobustKernel), double(application.useRobustKernel)},
        {"robustKernelDelta", initial.robustKernelDelta, application.robustKernelDelta},
        {"linearSolverFlag", double(initial.linearSolverFlag), double(application.linearSolverFlag)},
        {"levenbergInitialLambda", initial.levenbergInitialLambda, application.levenbergInitialLambda},
        {"sigmaBoundaryForOutliers", initial.sigmaBoundaryForOutliers, application.sigmaBoundaryForOutliers},
    };
    const Row expected[] = {
        {"maxNumOptimizableVerticesUserDefined", 50, 50}, {"timingControllerTarget", 20.0, 20.0},
        {"intervalLengthOptimVertices_us", 20000, 50000}, {"extrapolateWithVelocity", 0, 1},
        {"numOptimizerIterations", 2, 1},                 {"useOdometryForNodes", 0, 0},
        {"odometrySrcsCnt", 1, 1},                        {"globalPoseSrcsCnt", 1, 1},
        {"maxOdometrySampleAge_s", 10.0, 10.0},           {"maxGlobalPoseSampleAge_s", 10.0, 10.0},
        {"globalPoseTimeAlignment", 1, 1},                {"disableMarginalization", 0, 1},
        {"writeRMatrix", 0, 0},                           {"useRobustKernel", 0, 0},
        {"robustKernelDelta", 0.5, 0.5},                  {"linearSolverFlag", 1, 1},
        {"levenbergInitialLambda", 0.0, 0.0},             {"sigmaBoundaryForOutliers", 4.0, 4.0},
    };
    ASSERT_EQ(std::size(rows), std::size(expected));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].initial, expected[i].initial) << rows[i].name;
        EXPECT_EQ(rows[i].application, expected[i].application) << rows[i].name;
    }
    for (const BaseLibParams* p : {&initial, &application}) {
        EXPECT_EQ(p->rMatrixFilePrefix, "../csv/matrixR");
        EXPECT_EQ(p->optimizationAlgorithmName, "Gauss-Newton");
        EXPECT_EQ(p->robustKernelName, "");
        for (unsigned kind = 0; kind < goc::output::kGraphOutputKindCount; ++kind) {
            EXPECT_FALSE(p->isOutputEnabled(kind)) << kind;
        }
    }
}

TEST(BaseLibParams, LibraryCheck)
{
    struct Case {
        const char* what;
        void (*change)(BaseLibParams&);
        bool valid;
    };
    const Case cases[] = {
        {"initial", [](BaseLibParams&) {}, true},
        {"10 odometry sources", [](BaseLibParams& p) { p.odometrySrcsCnt = 10; }, true},
        {"11 odometry sources", [](BaseLibParams& p) { p.odometrySrcsCnt = 11; }, false},
        {"10 absolute sources", [](BaseLibParams& p) { p.globalPoseSrcsCnt = 10; }, true},
        {"11 absolute sources", [](BaseLibParams& p) { p.globalPoseSrcsCnt = 11; }, false},
        {"vertex limit 1", [](BaseLibParams& p) { p.maxNumOptimizableVerticesUserDefined = 1; }, true},
        {"vertex limit 0", [](BaseLibParams& p) { p.maxNumOptimizableVerticesUserDefined = 0; }, false},
        {"interval 0", [](BaseLibParams& p) { p.intervalLengthOptimVertices_us = 0; }, false},
        {"interval -1", [](BaseLibParams& p) { p.intervalLengthOptimVertices_us = -1; }, false},
        {"iterations 0", [](BaseLibParams& p) { p.numOptimizerIterations = 0; }, false},
        {"lower-case algorithm", [](BaseLibParams& p) { p.optimizationAlgorithmName = "levenberg-marquardt"; },
         true},
        {"sigma 0", [](BaseLibParams& p) { p.sigmaBoundaryForOutliers = 0.0; }, true},
    };
    for (const Case& c : cases) {
        BaseLibParams p;
        c.change(p);
        EXPECT_EQ(areLibParamsValid(p), c.valid) << c.what;
    }
}

TEST(BaseLibParams, OptimizerCheck)
{
    struct Case {
        const char* algorithm;
        double sigma;
        bool valid;
    };
    const Case cases[] = {
        {"Gauss-Newton", 4.0, true},
        {"Levenberg-Marquardt", 4.0, true},
        {"levenberg-marquardt", 4.0, false},
        {"Dogleg", 4.0, false},
        {"Gauss-Newton", 0.0, false},
    };
    for (const Case& c : cases) {
        BaseLibParams p;
        p.optimizationAlgorithmName = c.algorithm;
        p.sigmaBoundaryForOutliers = c.sigma;
        EXPECT_EQ(areOptimizerParamsValid(p), c.valid) << c.algorithm << " " << c.sigma;
    }
}

TEST(BaseLibParams, PartsAreReachableThroughTheirBases)
{
    BaseLibParams p;
    GraphMaintainerParams& maintainer = p;
    G2OWrapperParams& optimizer = maintainer;
    goc::output::GraphOutputSettings& outputs = p;
    NodeDrivenGraphConstructorParams& constructor = p;
    optimizer.levenbergInitialLambda = 0.01;
    outputs.enableCsvFileOutput("graph");
    constructor.odometrySrcsCnt = 3;
    EXPECT_EQ(p.levenbergInitialLambda, 0.01);
    EXPECT_TRUE(p.isOutputEnabled(goc::output::kCsvFileOutput));
    EXPECT_EQ(p.odometrySrcsCnt, 3);
}

}  // namespace
}  // namespace goc::lib
