#include "graph/InformationCheck.h"

#include <Eigen/Cholesky>

namespace goc::graph {

namespace {

constexpr double kSymmetryTolerance = 1e-9;

}  // namespace

bool isSymmetricPositiveDefinite(const Eigen::MatrixXd& information) {
    if (information.rows() != information.cols() || information.size() == 0 || !information.allFinite()) {
        return false;
    }
    const double largest = information.cwiseAbs().maxCoeff();
    if ((information - information.transpose()).cwiseAbs().maxCoeff() > kSymmetryTolerance * largest) {
        return false;
    }
    const Eigen::LLT<Eigen::MatrixXd> factor(information);
    return factor.info() == Eigen::Success;
}

}  // namespace goc::graph
