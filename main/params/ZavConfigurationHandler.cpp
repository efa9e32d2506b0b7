/*
 * Turns one pose-graph configuration into a library parameter set, clamps it and compares it with
 * the set in use. Under the sync lock it replaces the set and raises the flags for a rebuild or a
 * new verbosity. After that the sensor setup is passed on and the keys are written to storage,
 * whether or not anything differed.
 */
#include "params/ZavConfigurationHandler.h"

#include "params/PosParams.h"
#include "params/ZavParams.h"

#include "G2OWrapperParams.h"
#include "xog/services/diag/service/diagnosisServiceImpl.h"
#include "xog/services/diagnosticdatadistribution/client/diagDataDistClientImpl.h"

namespace zav_params {

goc::lib::BaseLibParams fromConfiguration(const diagDataDistClient::ZavConfiguration& c)
{
    goc::lib::BaseLibParams p;
    p.disableMarginalization = c.useMarginalization == 0;
    // Shifted by one: 0 becomes 1 and 1 becomes 2, while 2 gives 3, which clampParams lowers to 2.
    p.globalPoseTimeAlignment = std::int32_t{c.globalPoseTimeAlignment} + 1;
    p.globalPoseSrcsCnt = c.numAbsolutePoseSources;
    p.odometrySrcsCnt = c.odometrySources;
    p.numOptimizerIterations = c.numOptimizerIterations;
    p.optimizationAlgorithmName = c.optimizationAlgorithm == 0 ? goc::lib::kGaussNewtonName : goc::lib::kLevenbergMarquardtName;
    p.sigmaBoundaryForOutliers = c.sigmaBoundaryForOutliers;
    p.intervalLengthOptimVertices_us = c.intervalLengthOptimizableVertices;
    p.maxNumOptimizableVerticesUserDefined = c.maxNumOptimizableVertices;
    // Decided on the raw counts, because clampParams later raises a source count of 0 to 1.
    p.useOdometryForNodes = c.numAbsolutePoseSources == 0 && c.odometrySources != 0;
    return p;
}

bool differsForRecreate(const goc::lib::BaseLibParams& a, const goc::lib::BaseLibParams& b)
{
    return a.sigmaBoundaryForOutliers != b.sigmaBoundaryForOutliers ||
           a.globalPoseTimeAlignment != b.globalPoseTimeAlignment ||
           a.numOptimizerIterations != b.numOptimizerIterations ||
           a.disableMarginalization != b.disableMarginalization || a.odometrySrcsCnt != b.odometrySrcsCnt ||
           a.optimizationAlgorithmName != b.optimizationAlgorithmName || a.globalPoseSrcsCnt != b.globalPoseSrcsCnt ||
           a.intervalLengthOptimVertices_us != b.intervalLengthOptimVertices_us ||
           a.maxNumOptimizableVerticesUserDefined != b.maxNumOptimizableVerticesUserDefined ||
           a.useOdometryForNodes != b.useOdometryForNodes;
}

void onZavConfiguration(PosParams& params, ZavParamsSync& sync, const diagDataDistClient::ZavConfiguration& configuration,
                        const diagDataDistClient::diagDataDistClientImpl& adaptation,
                        diagnosisService::diagnosisServiceImpl& diagnosis)
{
    goc::lib::BaseLibParams fresh = fromConfiguration(configuration);
    params.visualOdometryEnabled.store(configuration.cameraOdometryInput != 0);
    // Must precede the comparison: an interval of 60000 is held as 50000, so the unclamped value
    // would differ each time and ask for a rebuild again.
    clampParams(fresh);
    {
        std::lock_guard<std::mutex> lock(sync.lock);
        if (differsForRecreate(fresh, params.zavParams)) {
            // Flag and set change under one lock, so a reader that sees the flag and then takes
            // the lock finds the new set.
            sync.recreate.store(true, std::memory_order_release);
            params.zavParams = fresh;
        }
        if (configuration.verbosity != params.gocVerbosity) {
            params.gocVerbosity = configuration.verbosity;
            sync.verbosity.store(true, std::memory_order_release);
        }
    }
    diagnosis.setSensorSetup(adaptation.getSensorSetup());
    storeZavParams(params);
}

}  // namespace zav_params
