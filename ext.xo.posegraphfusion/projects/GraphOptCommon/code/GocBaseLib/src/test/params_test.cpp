#include "BaseLibParams.h"

#include <gtest/gtest.h>

namespace goc::lib {
namespace {

TEST(BaseLibParams, InitialAndApplicationValues)
{
    const BaseLibParams initial;
    const BaseLibParams application = BaseLibParams::applicationDefaults();

    const auto expect = [](const char* name, double initialValue, double applicationValue, double wantInitial,
                           double wantApplication) {
        EXPECT_EQ(initialValue, wantInitial) << name;
        EXPECT_EQ(applicationValue, wantApplication) << name;
    };
    const BaseLibParams& i = initial;
    const BaseLibParams& a = application;
    expect("maxNumOptimizableVerticesUserDefined", double(i.maxNumOptimizableVerticesUserDefined),
           double(a.maxNumOptimizableVerticesUserDefined), 50, 50);
    expect("timingControllerTarget", i.timingControllerTarget, a.timingControllerTarget, 20.0, 20.0);
    expect("intervalLengthOptimVertices_us", double(i.intervalLengthOptimVertices_us),
           double(a.intervalLengthOptimVertices_us), 20000, 50000);
    expect("extrapolateWithVelocity", i.extrapolateWithVelocity, a.extrapolateWithVelocity, 0, 1);
    expect("numOptimizerIterations", i.numOptimizerIterations, a.numOptimizerIterations, 2, 1);
    expect("useOdometryForNodes", i.useOdometryForNodes, a.useOdometryForNodes, 0, 0);
    expect("odometrySrcsCnt", i.odometrySrcsCnt, a.odometrySrcsCnt, 1, 1);
    expect("globalPoseSrcsCnt", i.globalPoseSrcsCnt, a.globalPoseSrcsCnt, 1, 1);
    expect("maxOdometrySampleAge_s", i.maxOdometrySampleAge_s, a.maxOdometrySampleAge_s, 10.0, 10.0);
    expect("maxGlobalPoseSampleAge_s", i.maxGlobalPoseSampleAge_s, a.maxGlobalPoseSampleAge_s, 10.0, 10.0);
    expect("globalPoseTimeAlignment", i.globalPoseTimeAlignment, a.globalPoseTimeAlignment, 1, 1);
    expect("disableMarginalization", i.disableMarginalization, a.disableMarginalization, 0, 1);
    expect("writeRMatrix", i.writeRMatrix, a.writeRMatrix, 0, 0);
    expect("useRobustKernel", i.useRobustKernel, a.useRobustKernel, 0, 0);
    expect("robustKernelDelta", i.robustKernelDelta, a.robustKernelDelta, 0.5, 0.5);
    expect("linearSolverFlag", i.linearSolverFlag, a.linearSolverFlag, 1, 1);
    expect("levenbergInitialLambda", i.levenbergInitialLambda, a.levenbergInitialLambda, 0.0, 0.0);
    expect("sigmaBoundaryForOutliers", i.sigmaBoundaryForOutliers, a.sigmaBoundaryForOutliers, 4.0, 4.0);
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
