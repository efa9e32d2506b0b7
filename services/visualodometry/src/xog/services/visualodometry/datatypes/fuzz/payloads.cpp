// Fuzz target: a payload decoded as the sample of every field of the
// VisualOdometry service; what decodes is written again and reads back to the
// same bytes.
#include "xog/services/visualodometry/VisualOdometry.h"
#include "xog/services/visualodometry/datatypes/VisualOdometryTags.h"

#include "xog/services/common/tlv/TlvRoundTrip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace xog::services::visualodometry::datatypes;
    xog::services::common::tlv::checkRoundTrips<DT_anchorPoints_struct, DT_visualPositions_struct>(data, size);
    return 0;
}
