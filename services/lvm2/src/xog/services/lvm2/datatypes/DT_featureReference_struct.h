// The small types that several map layers share: a reference to a map feature, a coordinate, a
// list of references and a list of coordinates.
#pragma once

#include "xog/services/lvm2/datatypes/Lvm2Shapes.h"

namespace xog::services::lvm2::datatypes {

/// A reference to a map feature (a link, a lane, a link group). Declared with data id 1 first.
struct DT_featureReference_struct {
    Opt<std::uint64_t> featureNumber;     // 1
    Opt<std::uint8_t> referenceBaseIndex;  // 0
    Opt<bool> direction;                   // 2
};

constexpr auto tlvLayout(tlv::Layout<DT_featureReference_struct>)
{
    using S = DT_featureReference_struct;
    return tlv::members(tlv::member(&S::featureNumber, tlv::tag(3, 1)),
                        tlv::member(&S::referenceBaseIndex, tlv::tag(0, 0)),
                        tlv::member(&S::direction, tlv::tag(0, 2)));
}

/// A map coordinate in units of 360/2^32 degree, and a third value.
struct DT_coordinate_struct {
    Opt<std::int32_t> longitude;  // 0
    Opt<std::int32_t> latitude;   // 1
    Opt<std::int32_t> value2;     // 2
};

constexpr auto tlvLayout(tlv::Layout<DT_coordinate_struct>)
{
    using S = DT_coordinate_struct;
    return tlv::members(tlv::member(&S::longitude, tlv::tag(2, 0)), tlv::member(&S::latitude, tlv::tag(2, 1)),
                        tlv::member(&S::value2, tlv::tag(2, 2)));
}

using DT_featureReferenceList_struct = ListWrapper<DT_featureReference_struct>;
using DT_coordinateList_struct = ListWrapper<DT_coordinate_struct>;

}  // namespace xog::services::lvm2::datatypes
