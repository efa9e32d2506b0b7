// Decoding visual-positions notifications of every member present.
#include "xog/services/visualodometry/datatypes/VisualOdometryTags.h"

#include "xog/services/common/tlv/TlvDecodeBench.h"

#include <tuple>

namespace {

using namespace xog::services::visualodometry::datatypes;
namespace tlv = xog::services::common::tlv;

void BM_DecodeVisualPositions(benchmark::State& state)
{
    DT_visualPositions_struct p;
    // The lambda is generic because row.pointer has a different member type for each kind of row.
    tlv::forEachMember<DT_visualPositions_struct>([&p](const auto& row, std::size_t) {
        auto& member = p.*(row.pointer);
        member.emplace();  // every member present, value zero
    });
    // Set after the loop, because emplace() replaces whatever a member holds and would turn these
    // back into zero.
    p.latitude = 48.1f;
    p.longitude = 11.5f;
    p.timestamp = 5000000;
    tlv::benchDecode(state, p);
}
BENCHMARK(BM_DecodeVisualPositions)->Arg(1)->Arg(100);

}  // namespace
