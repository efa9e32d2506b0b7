// The covariance block of one pose recovered from the square-root marginal information of the
// newest poses: selected entries of (U'U)^-1 on the pattern of U.
#pragma once

#include "graph/HessianSystem.h"

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <cstdint>

namespace goc::lib {

class G2OWrapper;

/// The upper-triangular factor U = R' by rows, as the entry recursion reads it.
using UpperFactorByRows = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

/// The 3x3 covariance of the pose k places from the end of the optimiser's vertex order: in
/// natural order from the entries on the pattern of U, in minimum-degree order by a forward
/// substitution of its unit columns through the factor. out stays as it was on failure.
bool getMarginalCovarianceBlock(const G2OWrapper& wrapper, std::int32_t k, Eigen::Matrix3d& out);
/// The entries of the covariance of the 3(k + 1) trailing variables on the pattern of U = R'.
/// Sigma must be 3(k + 1) square; an entry stored as exactly 0 counts as absent.
bool recoverCovariance(const G2OWrapper& wrapper, std::int32_t k, goc::graph::SparseMatrix& sigma);
/// Entry (a, b), a <= b, from the entries it depends on, written at (a, b) and (b, a); false
/// (nothing written) when a or b lies outside U or one of the needed entries is absent.
bool computeCovarianceEntry(const UpperFactorByRows& u, std::int64_t a, std::int64_t b,
                            goc::graph::SparseMatrix& sigma);

}  // namespace goc::lib
