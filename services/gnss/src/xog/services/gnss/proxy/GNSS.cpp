// The codec and received-sample trace of the three GNSS fields, generated here once for every
// user of the interface.
#include "xog/services/gnss/proxy/GNSS.h"

XOG_TLV_INSTANTIATE_ELEMENT(xog::services::gnss::datatypes::DT_posGnssSatInfos_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::gnss::datatypes::DT_positions_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::gnss::datatypes::DT_positionsQuality_struct);
