#include "graph/RobustKernel.h"

#include <cmath>

namespace goc::graph {

std::array<double, 3> HuberKernel::robustify(double e2) const {
    const double d = delta();
    const double d2 = d * d;
    if (e2 <= d2) {
        return {e2, 1.0, 0.0};
    }
    const double e = std::sqrt(e2);
    const double first = d / e;
    return {2.0 * d * e - d2, first, -0.5 * first / e2};
}

RobustKernelFactory::RobustKernelFactory() {
    registerKernel(kHuberTag, [] { return std::make_unique<HuberKernel>(); });
}

RobustKernelFactory& RobustKernelFactory::global() {
    static RobustKernelFactory factory;
    return factory;
}

bool RobustKernelFactory::registerKernel(const std::string& tag, Creator creator) {
    return creators_.emplace(tag, std::move(creator)).second;
}

const RobustKernelFactory::Creator* RobustKernelFactory::creator(const std::string& tag) const {
    const auto it = creators_.find(tag);
    return it == creators_.end() ? nullptr : &it->second;
}

std::unique_ptr<RobustKernel> RobustKernelFactory::construct(const std::string& tag) const {
    const Creator* c = creator(tag);
    return c ? (*c)() : nullptr;
}

std::vector<std::string> RobustKernelFactory::tags() const {
    std::vector<std::string> out;
    for (const auto& entry : creators_) {
        out.push_back(entry.first);
    }
    return out;
}

}  // namespace goc::graph
