// Square root of the marginal information of the last rows, read off the LDL' factor.
#pragma once

#include <optional>

#include "graph/LinearSolver.h"

namespace goc::graph {

// R = L22 * sqrt(D2) over the last m rows of a natural-order factor, so that R R' is the Schur
// complement of the leading rows: the information of the last rows with the others marginalised
// out. Zero entries are dropped. Empty when m is negative or exceeds the rows, when one of the
// last m pivots is negative, or when the factor is missing or not in natural order.
std::optional<SparseMatrix> sqrtMarginalInformation(const LinearSolver& solver, int m);

}  // namespace goc::graph
