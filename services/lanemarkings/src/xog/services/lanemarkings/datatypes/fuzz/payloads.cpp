// Fuzz target: a payload decoded as the sample of every field of the
// LaneMarkings service; what decodes is written again and reads back to the
// same bytes.
#include "xog/services/lanemarkings/LaneMarkings.h"
#include "xog/services/lanemarkings/datatypes/LaneMarkingsTags.h"

#include "xog/services/common/tlv/TlvRoundTrip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace xog::services::lanemarkings::datatypes;
    xog::services::common::tlv::checkRoundTrips<DT_lines_struct, DT_scenarios_struct>(data, size);
    return 0;
}
