// The link of the link layers, with its item list.
#pragma once

#include "xog/services/lvm2/datatypes/DT_attribute_struct.h"
#include "xog/services/lvm2/datatypes/DT_featureReference_struct.h"

namespace xog::services::lvm2::datatypes {

/// An item of a link's `itemList8`; the type has no member of data id 5.
struct DT_linkItem_struct {
    Opt<float> float0;                 // 0
    Opt<float> float1;                 // 1
    Opt<float> float2;                 // 2
    Opt<float> float3;                 // 3
    // A nested struct, so its table entry is length-delimited (0x7004), while the four floats
    // before it use fixed-size tags 0x2000 to 0x2003.
    Opt<DT_coordinate_struct> point4;  // 4
    // The table goes from data id 4 straight to 6. A received 0x2005 finds no entry and is skipped
    // by its own size, and a `byte6` (0x0006) behind it is still read.
    Opt<std::uint8_t> byte6;           // 6
};

constexpr auto tlvLayout(tlv::Layout<DT_linkItem_struct>)
{
    using S = DT_linkItem_struct;
    // A tag is the wire type in the top four bits with the data id below it, so `tag(2, 3)` is
    // 0x2003. The wire type has to fit the member's C++ type: 2 for a float, 0 for the single
    // byte.
    return tlv::members(tlv::member(&S::float0, tlv::tag(2, 0)), tlv::member(&S::float1, tlv::tag(2, 1)),
                        tlv::member(&S::float2, tlv::tag(2, 2)), tlv::member(&S::float3, tlv::tag(2, 3)),
                        tlv::member(&S::point4, structTag(4)), tlv::member(&S::byte6, tlv::tag(0, 6)));
}

using DT_linkItemList_struct = ListWrapper<DT_linkItem_struct>;

/// A link of the road network.
struct DT_link_struct {
    Opt<std::uint8_t> layerInfoEntryIndex;              // 0
    // Absence has two levels here: the wrapper itself may be missing, or it may be present with a
    // body of length 0, which leaves its `arrayMember` without a value. Readers test both before
    // they touch the vector.
    Opt<DT_featureReferenceList_struct> startNodeLinks;  // 1
    Opt<DT_featureReferenceList_struct> endNodeLinks;    // 2
    // The struct name is declared in place and needs no definition. It gives `enum3` an
    // enumeration type of its own, so its values do not mix with those of `enum7`, `enum12` or
    // `enum17`.
    Opt<EnumBox<struct LinkEnum3>> enum3;                // 3
    Opt<DT_featureReference_struct> linkId;              // 4
    Opt<bool> flag5;                                     // 5
    Opt<DT_direction_struct> direction;                  // 6
    Opt<EnumBox<struct LinkEnum7>> enum7;                // 7
    // On the wire this is 0x7008 for the wrapper, 0x7000 for its array, and then one length per
    // item.
    Opt<DT_linkItemList_struct> itemList8;               // 8
    Opt<DT_coordinateList_struct> shapePoints;           // 9
    Opt<bool> flag10;                                    // 10
    Opt<bool> flag11;                                    // 11
    Opt<EnumBox<struct LinkEnum12>> enum12;              // 12
    Opt<bool> flag13;                                    // 13
    Opt<bool> flag14;                                    // 14
    Opt<DT_attributeList_struct> attributes;             // 15
    Opt<std::uint8_t> value16;                           // 16
    Opt<EnumBox<struct LinkEnum17>> enum17;              // 17
    Opt<float> length;                                   // 18
};

constexpr auto tlvLayout(tlv::Layout<DT_link_struct>)
{
    using S = DT_link_struct;
    using tlv::member;
    using tlv::tag;
    // The order of the entries matters as well as the tags. Decoding moves forward through this
    // table, so a link that sends data id 12 before 7 loses `enum7` and everything sent after it.
    // The ids are decimal here, which makes `length` with id 18 the tag 0x2012.
    return tlv::members(member(&S::layerInfoEntryIndex, tag(0, 0)), member(&S::startNodeLinks, structTag(1)),
                        member(&S::endNodeLinks, structTag(2)), member(&S::enum3, structTag(3)),
                        member(&S::linkId, structTag(4)), member(&S::flag5, tag(0, 5)),
                        member(&S::direction, structTag(6)), member(&S::enum7, structTag(7)),
                        member(&S::itemList8, structTag(8)), member(&S::shapePoints, structTag(9)),
                        member(&S::flag10, tag(0, 10)), member(&S::flag11, tag(0, 11)),
                        member(&S::enum12, structTag(12)), member(&S::flag13, tag(0, 13)),
                        member(&S::flag14, tag(0, 14)), member(&S::attributes, structTag(15)),
                        member(&S::value16, tag(0, 16)), member(&S::enum17, structTag(17)),
                        member(&S::length, tag(2, 18)));
}

}  // namespace xog::services::lvm2::datatypes
