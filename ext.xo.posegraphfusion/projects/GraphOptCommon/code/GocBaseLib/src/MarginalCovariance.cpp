#include "MarginalCovariance.h"

#include "G2OWrapper.h"
#include "graph/MarginalFactor.h"

#include <optional>

#include <limits>
#include <vector>

namespace goc::lib {

namespace marginal_covariance_detail {

/// A computed 0 is stored as the smallest normal double, so that the entry counts as present.
constexpr double kPresentZero = std::numeric_limits<double>::min();

bool present(const goc::graph::SparseMatrix& sigma, Eigen::Index row, Eigen::Index column)
{
    return sigma.coeff(row, column) != 0.0;
}

}  // namespace marginal_covariance_detail

bool computeCovarianceEntry(const UpperFactorByRows& u, std::int64_t a, std::int64_t b,
                            goc::graph::SparseMatrix& sigma)
{
    using marginal_covariance_detail::present;
    if (a < 0 || b < a || b >= u.rows() || b >= sigma.rows()) {
        return false;
    }
    const double pivot = u.coeff(a, a);
    if (pivot == 0.0) {
        return false;
    }
    double sum = 0.0;
    for (UpperFactorByRows::InnerIterator it(u, a); it; ++it) {
        const Eigen::Index j = it.col();
        if (j <= a || it.value() == 0.0) {
            continue;
        }
        // Sigma(j, b) of the symmetric covariance, read from its upper triangle.
        const Eigen::Index row = j <= b ? j : b;
        const Eigen::Index column = j <= b ? b : j;
        if (a == b) {
            if (!present(sigma, a, j)) {
                return false;
            }
            sum += it.value() * sigma.coeff(a, j);
        } else {
            if (!present(sigma, row, column)) {
                return false;
            }
            sum += it.value() * sigma.coeff(row, column);
        }
    }
    double value = a == b ? (1.0 / pivot) * (1.0 / pivot - sum) : -sum / pivot;
    if (value == 0.0) {
        value = marginal_covariance_detail::kPresentZero;
    }
    sigma.coeffRef(a, b) = value;
    if (a != b) {
        sigma.coeffRef(b, a) = value;
    }
    return true;
}

bool recoverCovariance(const G2OWrapper& wrapper, std::int32_t k, goc::graph::SparseMatrix& sigma)
{
    goc::graph::SparseMatrix r;
    if (!wrapper.computeSqrtMarginalInformation(k, &r) || sigma.rows() != r.rows() || sigma.cols() != r.cols()) {
        return false;
    }
    const UpperFactorByRows uByRows = r.transpose();
    const goc::graph::SparseMatrix uByColumns = r.transpose();
    std::vector<Eigen::Index> rows;
    for (Eigen::Index column = uByColumns.cols() - 1; column >= 0; --column) {
        rows.clear();
        for (goc::graph::SparseMatrix::InnerIterator it(uByColumns, column); it; ++it) {
            if (it.row() <= column && it.value() != 0.0) {
                rows.push_back(it.row());
            }
        }
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            if (marginal_covariance_detail::present(sigma, *row, column)) {
                continue;
            }
            if (!computeCovarianceEntry(uByRows, *row, column, sigma)) {
                return false;
            }
        }
    }
    return true;
}

bool getMarginalCovarianceBlock(const G2OWrapper& wrapper, std::int32_t k, Eigen::Matrix3d& out)
{
    const std::int64_t size = 3 * (static_cast<std::int64_t>(k) + 1);
    if (k < 0 || size > std::numeric_limits<int>::max()) {
        return false;
    }
    const goc::graph::LinearSolver& solver = wrapper.getOptimizer().linearSolver();
    if (solver.ordering() != goc::graph::Ordering::Natural) {
        // The pose's three rows of the covariance, solved for through the factor's permutation.
        const std::int64_t first = solver.hasFactor() ? solver.vectorD().size() - size : -1;
        const std::optional<Eigen::MatrixXd> block =
            first < 0 ? std::nullopt : goc::graph::marginalCovariance(solver, static_cast<int>(first), 3);
        if (!block) {
            return false;
        }
        out = *block;
        return true;
    }
    goc::graph::SparseMatrix sigma(static_cast<Eigen::Index>(size), static_cast<Eigen::Index>(size));
    if (!recoverCovariance(wrapper, k, sigma)) {
        return false;
    }
    out.setZero();
    for (Eigen::Index column = 0; column < 3; ++column) {
        for (goc::graph::SparseMatrix::InnerIterator it(sigma, column); it; ++it) {
            if (it.row() < 3) {
                out(it.row(), column) = it.value();
            }
        }
    }
    return true;
}

}  // namespace goc::lib
