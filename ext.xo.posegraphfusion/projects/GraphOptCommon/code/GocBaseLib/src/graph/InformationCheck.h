// The test every edge's information matrix must pass to enter a graph: symmetric and positive
// definite, so that it weighs every error direction.
#pragma once

#include <Eigen/Core>

namespace goc::graph {

// Finite, symmetric up to rounding (1e-9 of its largest entry) and with a Cholesky factor.
bool isSymmetricPositiveDefinite(const Eigen::MatrixXd& information);

}  // namespace goc::graph
