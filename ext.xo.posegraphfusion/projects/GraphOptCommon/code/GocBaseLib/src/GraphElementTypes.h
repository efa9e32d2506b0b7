// The graph element classes of the pose graph, by the tags of the graph text form.
#pragma once

#include "graph/Factory.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace goc::lib {

struct GraphElementType {
    const char* tag;
    std::unique_ptr<goc::graph::ElementCreator> (*makeCreator)();
};

/// The element types in registration order.
extern const std::array<GraphElementType, 7> kGraphElementTypes;

/// Registers, in table order, each type whose tag the factory does not know yet; returns the
/// tags it registered.
std::vector<std::string> registerGraphElementTypes(goc::graph::Factory& factory);

}  // namespace goc::lib
