/*
 * Owns a graph of vertices and edges and runs an algorithm over it. Edits raise changed_; the next
 * initializeOptimization then picks the vertices that may move and lays out their rows, and
 * optimize hands this object to the algorithm for each iteration. The map owns the vertices and
 * edges_ owns the edges as raw pointers, while each end vertex keeps its own link to the edge, so
 * both sets must change together.
 */
#include "graph/SparseOptimizer.h"

#include <algorithm>

#include "graph/FiniteData.h"
#include "graph/GaussNewton.h"
#include "graph/InformationCheck.h"

namespace goc::graph {

SparseOptimizer::SparseOptimizer() : algorithm_(std::make_unique<GaussNewton>()) {}

SparseOptimizer::~SparseOptimizer() {
    clear();
}

bool SparseOptimizer::addVertex(std::unique_ptr<Vertex> vertex) {
    if (!vertex || vertex->id() < 0 || vertices_.count(vertex->id()) != 0 || !hasFiniteData(*vertex)) {
        return false;
    }
    vertex->hessianIndex_ = -1;
    vertex->edges_.clear();
    vertices_.emplace(vertex->id(), std::move(vertex));
    changed_ = true;
    return true;
}

bool SparseOptimizer::removeVertex(int id) {
    const auto it = vertices_.find(id);
    if (it == vertices_.end()) {
        return false;
    }
    // A copy, because eraseEdge takes each edge out of the very set this loop would otherwise
    // walk.
    const EdgeSet attached = it->second->edges_;
    for (Edge* e : attached) {
        eraseEdge(e);
    }
    vertices_.erase(it);
    changed_ = true;
    return true;
}

Vertex* SparseOptimizer::vertex(int id) const {
    const auto it = vertices_.find(id);
    return it == vertices_.end() ? nullptr : it->second.get();
}

bool SparseOptimizer::addEdge(std::unique_ptr<Edge> edge) {
    if (!edge || edge->vertices().size() != 2 || !isSymmetricPositiveDefinite(edge->informationMatrix()) ||
        !hasFiniteData(*edge)) {
        return false;
    }
    const auto& vs = edge->vertices();
    for (size_t i = 0; i < vs.size(); ++i) {
        // Comparing pointers after the lookup by id refuses a vertex of another graph that happens
        // to share the id.
        if (vs[i] == nullptr || vertex(vs[i]->id()) != vs[i]) {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (vs[j] == vs[i]) {
                return false;
            }
        }
    }
    // Numbered before the insertions, since the number orders edges of equal id; the error is
    // computed so that chi2 can count the new edge at once.
    edge->sequence_ = nextSequence_++;
    edge->computeError();
    Edge* e = edge.release();
    edges_.insert(e);
    for (Vertex* v : vs) {
        v->edges_.insert(e);
    }
    changed_ = true;
    return true;
}

bool SparseOptimizer::removeEdge(Edge* edge) {
    if (edge == nullptr || edges_.count(edge) == 0) {
        return false;
    }
    eraseEdge(edge);
    changed_ = true;
    return true;
}

void SparseOptimizer::eraseEdge(Edge* edge) {
    // The set's order needs the edge alive: unlink first, then delete.
    for (Vertex* v : edge->vertices()) {
        v->edges_.erase(edge);
    }
    edges_.erase(edge);
    delete edge;
}

void SparseOptimizer::clear() {
    // Clearing a set compares nothing, so here the edges can be deleted first, unlike in
    // eraseEdge.
    for (Edge* e : edges_) {
        delete e;
    }
    edges_.clear();
    vertices_.clear();
    freeVertices_.clear();
    heldVertices_.clear();
    activeEdges_.clear();
    changed_ = true;
}

void SparseOptimizer::setAlgorithm(std::unique_ptr<OptimizationAlgorithm> algorithm) {
    algorithm_ = std::move(algorithm);
}

bool SparseOptimizer::layoutCurrent() const {
    if (changed_) {
        return false;
    }
    // A vertex fixed or freed since the last set-up changes the rows.
    for (const auto& [id, v] : vertices_) {
        if (v->fixed() != v->laidOutFixed_) {
            return false;
        }
    }
    return true;
}

bool SparseOptimizer::initializeOptimization() {
    if (layoutCurrent()) {
        return !activeEdges_.empty() && !freeVertices_.empty();
    }
    // Sets held_, which the choice of free vertices below reads.
    holdFloatingParts();
    freeVertices_.clear();
    for (const auto& [id, v] : vertices_) {
        v->hessianIndex_ = -1;
        v->laidOutFixed_ = v->fixed();
        if (!v->fixed() && !v->held_ && !v->edges_.empty()) {
            freeVertices_.push_back(v.get());
        }
    }
    activeEdges_.assign(edges_.begin(), edges_.end());
    changed_ = false;
    if (activeEdges_.empty() || freeVertices_.empty()) {
        return false;
    }
    system_.setUp(freeVertices_, activeEdges_);
    std::vector<int> blockStarts;
    for (const Vertex* v : freeVertices_) {
        // Read after setUp, which assigns the rows: a pose, a point and a pose start at 0, 3 and
        // 5.
        blockStarts.push_back(v->hessianIndex());
    }
    solver_.invalidate(std::move(blockStarts));
    return true;
}

void SparseOptimizer::holdFloatingParts() {
    for (const auto& [id, v] : vertices_) {
        // Fixed vertices count as reached from the start, so the search neither begins at one nor
        // passes through it, and two parts joined only by a fixed vertex stay separate.
        v->reached_ = v->fixed();
        v->held_ = false;
    }
    heldVertices_.clear();
    // Each part is searched from its lowest id through the edges between vertices that are not
    // fixed; a fixed vertex reached by an edge anchors the part.
    for (const auto& [id, first] : vertices_) {
        if (first->reached_ || first->edges_.empty()) {
            continue;
        }
        bool anchored = false;
        Vertex* held = first.get();
        first->reached_ = true;
        partStack_.assign(1, first.get());
        while (!partStack_.empty()) {
            Vertex* v = partStack_.back();
            partStack_.pop_back();
            // A larger dimension wins, then the lower id: visiting point 4, pose 7 and pose 5 in
            // turn leaves 5 held.
            if (v->dimension() > held->dimension() ||
                (v->dimension() == held->dimension() && v->id() < held->id())) {
                held = v;
            }
            for (const Edge* e : v->edges_) {
                for (Vertex* other : e->vertices()) {
                    // Tested before the reached mark, because a fixed vertex is marked already and
                    // would be skipped below.
                    anchored = anchored || other->fixed();
                    if (!other->reached_) {
                        other->reached_ = true;
                        partStack_.push_back(other);
                    }
                }
            }
        }
        if (!anchored) {
            held->held_ = true;
            heldVertices_.push_back(held);
        }
    }
    // Parts are found in order of their lowest id, not of the held one: point 1 with pose 9, then
    // pose 2 with pose 3, gives 9, 2 before sorting.
    std::sort(heldVertices_.begin(), heldVertices_.end(),
              [](const Vertex* a, const Vertex* b) { return a->id() < b->id(); });
}

int SparseOptimizer::optimize(int iterations) {
    if (!algorithm_ || !initializeOptimization()) {
        return 0;
    }
    computeActiveErrors();
    int done = 0;
    for (int i = 0; i < iterations; ++i) {
        const OptimizationAlgorithm::Result result = algorithm_->solve(i, *this);
        if (result == OptimizationAlgorithm::Result::Fail) {
            // Steps applied by earlier iterations are not undone here.
            return 0;
        }
        ++done;
        if (result == OptimizationAlgorithm::Result::Terminate) {
            break;
        }
    }
    return done;
}

double SparseOptimizer::chi2() const {
    double sum = 0.0;
    for (const Edge* e : edges_) {
        sum += e->chi2();
    }
    return sum;
}

double SparseOptimizer::robustChi2() const {
    double sum = 0.0;
    for (const Edge* e : edges_) {
        sum += e->robustChi2();
    }
    return sum;
}

void SparseOptimizer::computeActiveErrors() {
    for (Edge* e : edges_) {
        e->computeError();
    }
}

bool SparseOptimizer::solveSystem(double lambda) {
    lastDamping_ = lambda;
    const SparseMatrix& a = lambda > 0.0 ? system_.damped(lambda) : system_.lower();
    if (!solver_.factorize(a)) {
        return false;
    }
    solution_ = solver_.solve(system_.b());
    // A factorisation can succeed and still give infinite or NaN numbers, which must not reach the
    // estimates.
    return solution_.allFinite();
}

void SparseOptimizer::update(const Eigen::VectorXd& increment) {
    for (Vertex* v : freeVertices_) {
        // Each vertex reads dimension() numbers from its own first row; fixed, held and edgeless
        // vertices stay put.
        v->oplus(increment.data() + v->hessianIndex());
    }
}

// Each push needs one matching pop or discardTop, with no new set-up between them that changes
// which vertices are free.
void SparseOptimizer::push() {
    for (Vertex* v : freeVertices_) {
        v->push();
    }
}

void SparseOptimizer::pop() {
    for (Vertex* v : freeVertices_) {
        v->pop();
    }
}

void SparseOptimizer::discardTop() {
    for (Vertex* v : freeVertices_) {
        v->discardTop();
    }
}

}  // namespace goc::graph
