// Fuzz target: a payload decoded as a sample of the field `linkLayerShortRange` is stored in a
// fresh hybrid map; every link found world-wide is copied, a purge with threshold 1 runs, and the
// same reads run again.
#include "hybridmap/LinkSide.h"

#include "ara/log/capture.h"
#include "xog/services/common/tlv/TlvDeserialize.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

using namespace hybridmap;
using hybridmap::LinkSide;

/// Every link in the world box, touched and copied the way the queries do; returns how many.
std::size_t readAll(LinkSide& map)
{
    std::size_t copied = 0;
    for (const GlobalLinkId& id : map.spatialIndex.locate(hybridmap::worldBox())) {
        if (!map.lifetime.touch(id)) {
            continue;
        }
        const auto basic = findBasicLink(map.accessor, id);
        const auto shape = map.database.readLink(id, &LinkDatabaseAccessor::getShapePoints);
        const auto slopes = map.database.readLink(id, &LinkDatabaseAccessor::getSlopeData);
        const auto line = map.database.readLink(id, &LinkDatabaseAccessor::makeGeoLine);
        if (basic && shape && slopes && line) {
            if (!(basic->linkId == id) || slopes->slopeCodes.size() != slopes->slopePositions.size() ||
                line->size() > shape->size()) {
                std::abort();
            }
            map.accessor.getIntersection(basic->startIntersectionId);
            ++copied;
        }
    }
    return copied;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ara::log::testing::CaptureSink quiet(ara::log::LogLevel::kOff);
    std::vector<lvm2::DT_linkLayerShortRange_struct> layers;
    try {
        layers = xog::services::common::tlv::decodeVector<lvm2::DT_linkLayerShortRange_struct>(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    LinkSide map(1);
    for (auto& layer : layers) {
        map.filter.storeLinks(layer);
    }
    const std::size_t before = readAll(map);
    map.lifetime.purge();
    const std::size_t after = readAll(map);
    if (after > before || map.lifetime.size() != map.spatialIndex.size()) {
        std::abort();
    }
    return 0;
}
