// Fuzz target: a payload decoded as a sample of the field `laneLayer` goes into a hybrid map that
// holds a seed link layer; the lane records of every stored link are read as the lane query reads
// them, a purge with threshold 1 runs, and the reads run again.
#include "hybridmap/query/LaneReads.h"
#include "hybridmap/LinkSide.h"

#include "ara/log/capture.h"
#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/lvm2/testing/Lvm2TestData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

using namespace hybridmap;
using hybridmap::LinkSide;
namespace lvt = xog::services::lvm2::testing;

/// The lane records of every stored link; every record names a direction of 1 or 2.
std::size_t readAll(LinkSide& map)
{
    std::size_t records = 0;
    for (const GlobalLinkId& id : map.spatialIndex.locate(hybridmap::worldBox())) {
        if (const auto infos = getLinkLaneInfos(map.lifetime, id)) {
            for (const auto& info : *infos) {
                if (!info || (info->direction != 1 && info->direction != 2)) {
                    std::abort();
                }
                ++records;
            }
        }
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ara::log::testing::CaptureSink quiet(ara::log::LogLevel::kOff);
    std::vector<lvm2::DT_laneLayer_struct> layers;
    try {
        layers = xog::services::common::tlv::decodeVector<lvm2::DT_laneLayer_struct>(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    LinkSide map(1);
    auto links = lvt::linkLayer({lvt::link(0, 3), lvt::link(1, 3), lvt::link(12, 20)});
    map.filter.storeLinks(links);
    for (auto& layer : layers) {
        map.laneLayerStore.addLaneLayer(layer);
    }
    map.laneLayerStore.convertSetAsideLinkGroups();
    readAll(map);
    map.lifetime.purge();
    readAll(map);
    if (map.lanePool.capacity() - map.lanePool.freeCount() > map.lifetime.size()) {
        std::abort();
    }
    return 0;
}
