// Test support for the map-data types, for the tests of this library and of the libraries that use
// the layers: the builders of common values (builders/LayerBuilders.h) and the encoder of a field
// sample (the writer of the member tables, the same tables the decoders read).
#pragma once

#include "xog/services/lvm2/builders/LayerBuilders.h"
#include "xog/services/lvm2/datatypes/LayerElements.h"

#include "xog/services/common/tlv/TlvSerialize.h"

#include <cstdint>
#include <vector>

namespace xog::services::lvm2::testing {

namespace dt = xog::services::lvm2::datatypes;

/// The payload of a notification of a field whose sample is `elements`.
template <typename S>
std::vector<std::uint8_t> encodeSample(const std::vector<S>& elements)
{
    return xog::services::common::tlv::encodeVector(elements);
}

using builders::attribute;
using builders::coordinate;
using builders::featureReference;
using builders::layerInfo;
using builders::link;
using builders::linkLayer;
using builders::listOf;
using builders::referenceBase;

}  // namespace xog::services::lvm2::testing
