/*
 * Gives edges a strict order by id and then sequence number, type-checked vertex places, and the
 * chi2 value and weight under an optional robust kernel.
 */
#include "graph/Edge.h"

#include "graph/Vertex.h"

namespace goc::graph {

bool EdgeOrder::operator()(const Edge* a, const Edge* b) const {
    if (a->id_ != b->id_) {
        return a->id_ < b->id_;
    }
    return a->sequence_ < b->sequence_;
}

bool Edge::setVertex(size_t i, Vertex* v) {
    // Null passes the type check, so a place can be emptied again.
    if (i >= vertices_.size() || (v != nullptr && !acceptsVertex(i, v))) {
        return false;
    }
    vertices_[i] = v;
    return true;
}

double Edge::robustChi2() const {
    const double e2 = chi2();
    return kernel_ ? kernel_->robustify(e2)[0] : e2;
}

double Edge::robustWeight() const {
    return kernel_ ? kernel_->robustify(chi2())[1] : 1.0;
}

}  // namespace goc::graph
