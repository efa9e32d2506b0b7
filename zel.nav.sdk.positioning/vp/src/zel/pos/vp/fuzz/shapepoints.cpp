// Fuzz target: one decoded middleware link read through the engine's map access: the segment
// accessor (speed class, lane count ranges and lane count) and the shape-point query (points,
// slopes, attribute entries, packed words) at every index and one beyond each end. Nothing may
// read past the line, the slope samples or an attribute list, and the packed word must hold the
// values it packs.
#include <cstdlib>

#include "fuzzmap.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace {

using namespace vp_fuzz;

template <typename T>
std::unique_ptr<ext::LinkIdAttributeList<T>> readList(Reader& in, T (*value)(Reader&))
{
    const size_t n = in.count(6);
    if (n == 0) {
        return nullptr;
    }
    auto list = std::make_unique<ext::LinkIdAttributeList<T>>();
    for (size_t i = 1; i < n; ++i) {
        const int32_t from = in.get<int16_t>() * 16;
        const int32_t to = in.get<int16_t>() * 16;
        T v = value(in);
        list->entries.push_back({ext::ValidityRange<zel::common::units::Distance>(
                                     zel::common::units::Distance(from), zel::common::units::Distance(to)),
                                 std::move(v), in.get<uint8_t>()});
    }
    return list;
}

unsigned char readByte(Reader& in) { return in.get<uint8_t>(); }
ext::Lanes readLanes(Reader& in) { return ext::Lanes{in.get<uint8_t>()}; }
ext::ElevationType readElevation(Reader& in) { return static_cast<ext::ElevationType>(in.get<uint8_t>()); }
ext::SpeedLimit readSpeed(Reader& in)
{
    const uint8_t raw = in.get<uint8_t>();
    return ext::SpeedLimit(raw, in.get<uint8_t>() & 1);
}

}  // namespace

// Input: link type, class byte, attribute word (u64), length (i32), the line (point count and
// i16 steps), slope samples (count and i8 each), then the z-level, lane, elevation and speed
// lists (count - 1 entries of i16 from, i16 to, value, direction).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    auto routing = std::make_shared<FuzzRouting>();
    routing->link.linkId = fuzzLinkId();
    routing->link.startIntersectionId.domainId = routing->link.linkId.domainId;
    routing->link.startIntersectionId.intersectionId.data()[0] = 1;
    routing->link.endIntersectionId.domainId = routing->link.linkId.domainId;
    routing->link.endIntersectionId.intersectionId.data()[0] = 2;
    routing->link.linkTypeCode = in.get<uint8_t>();
    routing->link.linkClass = in.get<uint8_t>();
    routing->link.attributeFlags = in.get<uint64_t>();
    routing->link.length = zel::common::units::Distance(in.get<int32_t>() % 2000000000);
    routing->lines.push_back(readLine(in, 32));
    for (size_t i = in.count(40); i > 0; --i) {
        routing->slopes.slopeCodes.push_back(in.get<int8_t>());
    }
    routing->hasSlopes = !routing->slopes.slopeCodes.empty();
    routing->zLevels = readList<unsigned char>(in, readByte);
    routing->lanes = readList<ext::Lanes>(in, readLanes);
    routing->elevations = readList<ext::ElevationType>(in, readElevation);
    routing->speeds = readList<ext::SpeedLimit>(in, readSpeed);

    vpNDSSetDatabase(routing, nullptr, nullptr, std::make_shared<FuzzService>(), "fuzz");
    NDSVPDatabaseAccessor& accessor = vpNDSGetAccessor();
    if (const auto segment = accessor.getSegmentAccessor(routing->link.linkId, 0)) {
        if (segment->getSpeedClass() > 14 || segment->getLaneCountRanges()->size() >
                                                 (routing->lanes ? routing->lanes->entries.size() : 0)) {
            std::abort();
        }
    }
    IShapePointQuery* query = accessor.getShapePointQuery();
    if (query->queryShapePoints(routing->link.linkId) == 0) {
        const int32_t n = query->getNumShapePoints();
        for (int32_t i = -1; i <= n; ++i) {
            VPShapePoint point{0, 0};
            const bool inside = i >= 0 && i < n;
            if (query->getShapePoint(point, i) != inside) {
                std::abort();
            }
            const uint32_t word = query->getPackedAttributes(i);
            if (vpShapePointLanes(word) != query->getLanes(i) ||
                vpShapePointElevationType(word) != query->getElevationType(i) ||
                (inside ? query->getElevationType(i) > 3 : word != vpPackShapePointAttributes(1, 0, 0, 0))) {
                std::abort();
            }
        }
    }
    vpNDSSetDatabase(nullptr, nullptr, nullptr, nullptr, "");
    return 0;
}
