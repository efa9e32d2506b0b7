// The codec and received-sample trace of the two lane-marking fields, generated here once for every
// user of the interface.
#include "xog/services/lanemarkings/LaneMarkings.h"

XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lanemarkings::datatypes::DT_lines_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lanemarkings::datatypes::DT_scenarios_struct);
