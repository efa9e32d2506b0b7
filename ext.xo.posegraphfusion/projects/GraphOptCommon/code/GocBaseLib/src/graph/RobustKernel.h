// Robust kernels: a cost rho(e2) of the squared error that grows slower than e2 for outliers.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace goc::graph {

class RobustKernel {
public:
    explicit RobustKernel(double delta) : delta_(delta) {}
    virtual ~RobustKernel() = default;
    double delta() const { return delta_; }
    void setDelta(double delta) { delta_ = delta; }
    // rho(e2), its first and second derivative with respect to e2.
    virtual std::array<double, 3> robustify(double e2) const = 0;

private:
    double delta_;
};

// rho(e2) = e2 inside delta, 2 delta sqrt(e2) - delta^2 outside.
class HuberKernel : public RobustKernel {
public:
    explicit HuberKernel(double delta = 1.0) : RobustKernel(delta) {}
    std::array<double, 3> robustify(double e2) const override;
};

constexpr const char* kHuberTag = "Huber";

// Kernel creators by tag. The process-wide one knows "Huber".
class RobustKernelFactory {
public:
    using Creator = std::function<std::unique_ptr<RobustKernel>()>;

    RobustKernelFactory();
    static RobustKernelFactory& global();

    // False (and nothing changes) when the tag is known already.
    bool registerKernel(const std::string& tag, Creator creator);
    // The creator of the tag, null when the tag is unknown. Valid until the tag is replaced.
    const Creator* creator(const std::string& tag) const;
    std::unique_ptr<RobustKernel> construct(const std::string& tag) const;
    std::vector<std::string> tags() const;

private:
    std::map<std::string, Creator> creators_;
};

}  // namespace goc::graph
