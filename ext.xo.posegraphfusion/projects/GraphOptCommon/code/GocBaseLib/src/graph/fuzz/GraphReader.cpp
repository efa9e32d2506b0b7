// Fuzz target of the graph text reader: any input is read or refused with GraphFormatError;
// a graph that was read writes, reads back and writes again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "graph/GraphText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace goc::graph;
    SparseOptimizer graph;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        readGraph(in, graph);
    } catch (const GraphFormatError&) {
        return 0;
    }
    std::ostringstream first;
    writeGraph(first, graph);
    SparseOptimizer copy;
    std::istringstream again(first.str());
    readGraph(again, copy);
    std::ostringstream second;
    writeGraph(second, copy);
    if (first.str() != second.str() || copy.vertices().size() != graph.vertices().size() ||
        copy.edges().size() != graph.edges().size()) {
        std::abort();
    }
    return 0;
}
