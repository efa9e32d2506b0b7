// An edge of the pose graph: a measurement between vertices, its error at the current estimates
// and the information that weighs it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "graph/Element.h"
#include "graph/RobustKernel.h"

namespace goc::graph {

class Vertex;

class Edge : public Element {
public:
    explicit Edge(size_t vertexCount) : vertices_(vertexCount, nullptr) {}

    int id() const { return id_; }
    // Set before the edge enters a graph.
    void setId(int id) { id_ = id; }

    const std::vector<Vertex*>& vertices() const { return vertices_; }
    Vertex* vertex(size_t i) const { return vertices_[i]; }
    // False (and nothing changes) when v is not of the type the edge takes at place i.
    bool setVertex(size_t i, Vertex* v);

    // Rows of the error.
    virtual int dimension() const = 0;
    // Recomputes the error from the current estimates.
    virtual void computeError() = 0;
    // e' * Omega * e of the last computed error, without the robust kernel.
    virtual double chi2() const = 0;
    // rho(chi2) with the robust kernel, chi2 without one.
    double robustChi2() const;
    // Recomputes the Jacobians at the current estimates.
    virtual void linearizeOplus() = 0;
    virtual Eigen::VectorXd errorVector() const = 0;
    virtual Eigen::MatrixXd informationMatrix() const = 0;

    RobustKernel* robustKernel() const { return kernel_.get(); }
    void setRobustKernel(std::unique_ptr<RobustKernel> kernel) { kernel_ = std::move(kernel); }

protected:
    virtual bool acceptsVertex(size_t i, const Vertex* v) const = 0;
    // Adds J' Omega J and -J' Omega e into the blocks that the Hessian set-up assigned.
    virtual void constructQuadraticForm() = 0;
    // rho'(chi2) of the kernel, 1 without one.
    double robustWeight() const;

    // Hessian targets, set by HessianSystem: the diagonal block and right-hand side of each
    // vertex (null for a vertex without rows) and the block between the two vertices (null
    // unless both have rows). offTransposed: that block has the second vertex's rows.
    double* diagonal_[2] = {nullptr, nullptr};
    double* rhs_[2] = {nullptr, nullptr};
    double* offDiagonal_ = nullptr;
    bool offTransposed_ = false;

private:
    friend class SparseOptimizer;
    friend class HessianSystem;
    friend struct EdgeOrder;

    int id_ = 0;
    std::uint64_t sequence_ = 0;
    std::vector<Vertex*> vertices_;
    std::unique_ptr<RobustKernel> kernel_;
};

// An edge between a vertex of type VI and one of type VJ with a D-long error and measurement M.
template <int D, typename M, typename VI, typename VJ>
class BaseBinaryEdge : public Edge {
public:
    using ErrorVector = Eigen::Matrix<double, D, 1>;
    using InformationType = Eigen::Matrix<double, D, D>;
    using JacobianXi = Eigen::Matrix<double, D, VI::Dimension>;
    using JacobianXj = Eigen::Matrix<double, D, VJ::Dimension>;
    // Numbers of the upper triangle of the information, row by row.
    static constexpr int InformationCount = D * (D + 1) / 2;

    BaseBinaryEdge() : Edge(2) {}

    int dimension() const override { return D; }
    const M& measurement() const { return measurement_; }
    virtual void setMeasurement(const M& m) { measurement_ = m; }
    const InformationType& information() const { return information_; }
    void setInformation(const InformationType& information) { information_ = information; }
    const ErrorVector& error() const { return error_; }
    double chi2() const override { return error_.dot(information_ * error_); }
    const JacobianXi& jacobianXi() const { return jacobianXi_; }
    const JacobianXj& jacobianXj() const { return jacobianXj_; }
    Eigen::VectorXd errorVector() const override { return error_; }
    Eigen::MatrixXd informationMatrix() const override { return information_; }

    VI* vertexXi() const { return static_cast<VI*>(vertex(0)); }
    VJ* vertexXj() const { return static_cast<VJ*>(vertex(1)); }

protected:
    bool acceptsVertex(size_t i, const Vertex* v) const override {
        return i == 0 ? dynamic_cast<const VI*>(v) != nullptr : dynamic_cast<const VJ*>(v) != nullptr;
    }

    void readInformation(const double* values) {
        int k = 0;
        for (int r = 0; r < D; ++r) {
            for (int c = r; c < D; ++c) {
                information_(r, c) = values[k];
                information_(c, r) = values[k];
                ++k;
            }
        }
    }
    void writeInformation(double* values) const {
        int k = 0;
        for (int r = 0; r < D; ++r) {
            for (int c = r; c < D; ++c) {
                values[k++] = information_(r, c);
            }
        }
    }

    void constructQuadraticForm() override {
        constexpr int DI = VI::Dimension;
        constexpr int DJ = VJ::Dimension;
        const InformationType omega = information_ * robustWeight();
        const Eigen::Matrix<double, DI, D> jiOmega = jacobianXi_.transpose() * omega;
        const Eigen::Matrix<double, DJ, D> jjOmega = jacobianXj_.transpose() * omega;
        if (diagonal_[0] != nullptr) {
            Eigen::Map<Eigen::Matrix<double, DI, DI>>(diagonal_[0]).noalias() += jiOmega * jacobianXi_;
            Eigen::Map<Eigen::Matrix<double, DI, 1>>(rhs_[0]).noalias() -= jiOmega * error_;
        }
        if (diagonal_[1] != nullptr) {
            Eigen::Map<Eigen::Matrix<double, DJ, DJ>>(diagonal_[1]).noalias() += jjOmega * jacobianXj_;
            Eigen::Map<Eigen::Matrix<double, DJ, 1>>(rhs_[1]).noalias() -= jjOmega * error_;
        }
        if (offDiagonal_ != nullptr) {
            if (offTransposed_) {
                Eigen::Map<Eigen::Matrix<double, DJ, DI>>(offDiagonal_).noalias() += jjOmega * jacobianXi_;
            } else {
                Eigen::Map<Eigen::Matrix<double, DI, DJ>>(offDiagonal_).noalias() += jiOmega * jacobianXj_;
            }
        }
    }

    M measurement_{};
    InformationType information_ = InformationType::Identity();
    ErrorVector error_ = ErrorVector::Zero();
    JacobianXi jacobianXi_ = JacobianXi::Zero();
    JacobianXj jacobianXj_ = JacobianXj::Zero();
};

}  // namespace goc::graph
