// The type record of a lane.
#include "zel/nav/middleware/interface/types/lane/LaneInfo.h"

#include <cstring>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

namespace {

// Packs the type members of a lane into its 20-byte record, low byte first whatever the host's
// byte order. Each put() returns the offset after its value, which getTypeRecord() passes on, so
// the order of the calls is the layout.
template <typename T>
std::size_t put(LaneTypeRecord& record, std::size_t at, const T& value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        record[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
    return at + sizeof(T);
}

}  // namespace

LaneTypeRecord LaneInfo::getTypeRecord() const
{
    LaneTypeRecord record{};
    std::size_t at = put(record, 0, laneTypeCode);
    at = put(record, at, laneSubCode);
    // Bytes 2 to 5, copied as they are.
    std::memcpy(&record[at], typeSpare.data(), typeSpare.size());
    at += typeSpare.size();
    at = put(record, at, typeSpare64);
    at = put(record, at, laneType);
    at = put(record, at, laneTypeFlag);
    // The two range ends take bytes 16 to 19 and fill the record exactly.
    at = put(record, at, laneGroupRangeStart);
    (void)put(record, at, laneGroupRangeEnd);
    return record;
}

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types
