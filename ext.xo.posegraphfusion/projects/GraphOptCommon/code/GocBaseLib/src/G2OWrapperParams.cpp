/*
 * Accepts optimiser parameters only if the algorithm name matches a known spelling exactly; a NaN
 * outlier bound fails too.
 */
#include "G2OWrapperParams.h"

namespace goc::lib {

bool areOptimizerParamsValid(const G2OWrapperParams& params)
{
    const bool knownAlgorithm = params.optimizationAlgorithmName == kGaussNewtonName ||
                                params.optimizationAlgorithmName == kLevenbergMarquardtName;
    return knownAlgorithm && params.sigmaBoundaryForOutliers > 0.0;
}

}  // namespace goc::lib
