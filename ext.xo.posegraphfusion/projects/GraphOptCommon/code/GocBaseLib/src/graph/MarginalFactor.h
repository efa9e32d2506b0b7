// Marginals of the last factorised system read off its LDL' factor in either order: blocks of the
// covariance, and the square root of the marginal information of the last rows.
#pragma once

#include <optional>

#include <Eigen/Core>

#include "graph/LinearSolver.h"

namespace goc::graph {

// The block of A^-1 over rows and columns first .. first + size - 1 of A in Hessian order, A the
// last matrix factorised, read through the factor's permutation. Empty when the factor is missing
// or the rows lie outside A.
std::optional<Eigen::MatrixXd> marginalCovariance(const LinearSolver& solver, int first, int size);

// R lower triangular with R R' the Schur complement of the leading rows in Hessian order: the
// information of the last m rows with the others marginalised out. In natural order it is
// L22 * sqrt(D2) over the last m rows of the factor; in minimum-degree order the Cholesky factor of
// the inverse of their covariance block, the same matrix. Zero entries are dropped. Empty when m
// is negative or exceeds the rows, when that information is not positive (a negative pivot of the
// last m in natural order), or when the factor is missing.
std::optional<SparseMatrix> sqrtMarginalInformation(const LinearSolver& solver, int m);

}  // namespace goc::graph
