// The codec and received-sample trace of the two visual-odometry fields, generated here once for every
// user of the interface.
#include "xog/services/visualodometry/VisualOdometry.h"

XOG_TLV_INSTANTIATE_ELEMENT(xog::services::visualodometry::datatypes::DT_anchorPoints_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::visualodometry::datatypes::DT_visualPositions_struct);
