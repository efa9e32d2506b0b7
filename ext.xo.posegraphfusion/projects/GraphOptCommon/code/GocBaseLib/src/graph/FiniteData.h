// The test every element's numbers must pass to enter a graph: a NaN or an infinity in an
// estimate, a measurement or an information would turn every later error and step into NaN.
#pragma once

#include "graph/Element.h"

namespace goc::graph {

// Whether every number that the element's text form lists is finite.
bool hasFiniteData(const Element& element);

}  // namespace goc::graph
