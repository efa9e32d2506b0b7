// The text form of a pose graph that other pose-graph tools read and write: one element per
// line, "TAG ids numbers", "FIX id" for fixed vertices and "#" comments.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "graph/Factory.h"
#include "graph/SparseOptimizer.h"

namespace goc::graph {

constexpr const char* kFixTag = "FIX";

// A line of a graph text that cannot be read; line() counts from 1.
class GraphFormatError : public std::runtime_error {
public:
    GraphFormatError(int line, const std::string& reason);
    int line() const { return line_; }

private:
    int line_;
};

struct GraphReadCounts {
    int vertices = 0;
    int edges = 0;
    int fixed = 0;
    // Lines whose tag the factory does not know; they are skipped.
    int unknownLines = 0;
};

// Adds the graph of the text to graph. Edges get ids in file order, above the graph's highest
// edge id. Throws GraphFormatError for the first bad line (an edge whose information matrix is not
// symmetric positive definite among them), and for the first unknown tag of a text that has no
// element of a known type; graph then stays as it was. An empty text adds nothing.
GraphReadCounts readGraph(std::istream& in, SparseOptimizer& graph, const Factory& factory = Factory::global());

// Writes the vertices in id order (each fixed one followed by its FIX line), then the edges in
// id order; numbers in the shortest form that reads back exactly. Throws std::invalid_argument
// for an element whose class has no tag.
void writeGraph(std::ostream& out, const SparseOptimizer& graph, const Factory& factory = Factory::global());

}  // namespace goc::graph
