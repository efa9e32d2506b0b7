/*
 * Instantiates getTagList for both record types, so callers get the tag tables through plain
 * functions without naming the template.
 */
#include "xog/services/visualodometry/datatypes/VisualOdometryTags.h"

namespace xog::services::visualodometry::datatypes {

tlv::TagList anchorPointsTags()
{
    return tlv::getTagList<DT_anchorPoints_struct>();
}
tlv::TagList visualPositionsTags()
{
    return tlv::getTagList<DT_visualPositions_struct>();
}

}  // namespace xog::services::visualodometry::datatypes
