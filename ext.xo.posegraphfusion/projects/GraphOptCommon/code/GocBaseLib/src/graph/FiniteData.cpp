/*
 * Tests the numbers that the element's own writeData produces; an element with no numbers passes.
 */
#include "graph/FiniteData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace goc::graph {

bool hasFiniteData(const Element& element) {
    std::vector<double> values(static_cast<size_t>(std::max(element.dataCount(), 0)));
    element.writeData(values.data());
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace goc::graph
