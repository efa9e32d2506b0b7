// The codec and trace of the eight layer elements, generated here once for every user of the
// Lvm2 interface.
#include "xog/services/lvm2/Lvm2.h"

XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_automatedParkingLayer_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_dynamicContentLayer_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_egoPositionLayer_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_laneLayer_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_linkLayerLongRange_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_linkLayerShortRange_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_positioningObjectsLayer_struct);
XOG_TLV_INSTANTIATE_ELEMENT(xog::services::lvm2::datatypes::DT_timezoneInformation_struct);
