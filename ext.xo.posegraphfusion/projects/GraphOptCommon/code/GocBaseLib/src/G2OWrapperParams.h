// Parameters of the graph optimiser: algorithm, robust kernel, solver and outlier bound.
#pragma once

#include <string>

namespace goc::lib {

/// The optimisation algorithms the optimiser knows, by their exact names.
constexpr const char* kGaussNewtonName = "Gauss-Newton";
constexpr const char* kLevenbergMarquardtName = "Levenberg-Marquardt";

struct G2OWrapperParams {
    std::string optimizationAlgorithmName = kGaussNewtonName;
    bool useRobustKernel = false;
    std::string robustKernelName;
    double robustKernelDelta = 0.5;
    /// Selects the marginal covariance (true) or the mean of the tie-edge covariances (false) as
    /// an estimate's covariance. The linear solver orders for fill either way: the marginal
    /// covariances are read through its permutation.
    bool linearSolverFlag = true;
    /// Damping of the first Levenberg-Marquardt iteration, a share of the Hessian's diagonal; 0
    /// lets the optimiser choose it.
    double levenbergInitialLambda = 0.0;
    double sigmaBoundaryForOutliers = 4.0;  ///< must be above 0
};

/// The optimiser's own check: a known algorithm name (exact spelling) and a positive outlier bound.
bool areOptimizerParamsValid(const G2OWrapperParams& params);

}  // namespace goc::lib
