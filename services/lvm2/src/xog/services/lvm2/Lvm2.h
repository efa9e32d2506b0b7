// The required map-data service Lvm2: eight map layers as fields, in the order of their event
// indices (alphabetical).
#pragma once

#include "xog/services/lvm2/datatypes/LayerElements.h"

#include "xog/services/common/event/TlvField.h"
#include "xog/services/common/tlv/TlvInstances.h"

#include <cstdint>

namespace xog::services::lvm2 {

// Describes the service at compile time and holds no data: a name, two counts and one nested type
// per layer. Each nested type ties an element struct to its index, so a user picks a layer by type
// and never by number.
struct Lvm2 {
    static constexpr const char* kName = "xog::services::lvm2::Lvm2";
    // Has to match the number of fields below, whose indices run without a gap from 0 to 7.
    static constexpr std::uint16_t kEventCount = 8;
    static constexpr std::uint16_t kMethodCount = 8;

    // In each field both numbers are the same. They identify the layer on the wire, so inserting a
    // layer in the middle would renumber all later ones, for the provider as well.
    struct automatedParkingLayer : common::TlvField<datatypes::DT_automatedParkingLayer_struct, 0, 0> {};
    struct dynamicContentLayer : common::TlvField<datatypes::DT_dynamicContentLayer_struct, 1, 1> {};
    struct egoPositionLayer : common::TlvField<datatypes::DT_egoPositionLayer_struct, 2, 2> {};
    struct laneLayer : common::TlvField<datatypes::DT_laneLayer_struct, 3, 3> {};
    struct linkLayerLongRange : common::TlvField<datatypes::DT_linkLayerLongRange_struct, 4, 4> {};
    struct linkLayerShortRange : common::TlvField<datatypes::DT_linkLayerShortRange_struct, 5, 5> {};
    struct positioningObjectsLayer : common::TlvField<datatypes::DT_positioningObjectsLayer_struct, 6, 6> {};
    struct timezoneInformation : common::TlvField<datatypes::DT_timezoneInformation_struct, 7, 7> {};
};

}  // namespace xog::services::lvm2

// Their codec is generated once, in Lvm2.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_automatedParkingLayer_struct);
// A new layer needs a line here and its counterpart in Lvm2.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_dynamicContentLayer_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_egoPositionLayer_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_laneLayer_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_linkLayerLongRange_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_linkLayerShortRange_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_positioningObjectsLayer_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::lvm2::datatypes::DT_timezoneInformation_struct);
