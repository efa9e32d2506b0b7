/*
 * Provides the tag tables of the two lane-marking records, which follow the order of their
 * tlvLayout().
 */
#include "xog/services/lanemarkings/datatypes/LaneMarkingsTags.h"

namespace xog::services::lanemarkings::datatypes {

tlv::TagList linesTags()
{
    return tlv::getTagList<DT_lines_struct>();
}
tlv::TagList scenariosTags()
{
    return tlv::getTagList<DT_scenarios_struct>();
}

}  // namespace xog::services::lanemarkings::datatypes
