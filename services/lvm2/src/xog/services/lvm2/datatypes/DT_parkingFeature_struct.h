// The content of the automated-parking layer: features, their sub-features and link-range items.
#pragma once

#include "xog/services/lvm2/datatypes/DT_egoPosition_struct.h"
#include "xog/services/lvm2/datatypes/DT_featureReference_struct.h"
#include "xog/services/lvm2/datatypes/DT_linkGroup_struct.h"

#include <string>

namespace xog::services::lvm2::datatypes {

using DT_referenceValueList_struct = ListWrapper<DT_referenceValue_struct>;

// Nested as `detail3` of a link-range item. The two lists have the same C++ type, so swapping them
// in the table would still compile; the data ids 1 and 2 alone tell them apart on the wire.
struct DT_parkingLinkRangeDetail_struct {
    Opt<DT_featureReference_struct> reference0;          // 0
    Opt<DT_referenceValueList_struct> referenceValues1;  // 1
    Opt<DT_referenceValueList_struct> referenceValues2;  // 2
};

constexpr auto tlvLayout(tlv::Layout<DT_parkingLinkRangeDetail_struct>)
{
    using S = DT_parkingLinkRangeDetail_struct;
    // Every entry is length-delimited, because a reference is a struct and both lists are wrapper
    // structs: tags 0x7000, 0x7001 and 0x7002.
    return tlv::members(tlv::member(&S::reference0, structTag(0)), tlv::member(&S::referenceValues1, structTag(1)),
                        tlv::member(&S::referenceValues2, structTag(2)));
}

/// The list type of `linkRanges1`, of the same shape as the lane layer's link-range list.
using DT_parkingLinkRangeList_struct = ListWrapper<DT_linkRange_struct, struct ParkingLinkRanges>;

// Used at two levels: a parking feature holds a list of these items directly, and so does each of
// its sub-features. A change to this struct or its table therefore alters both places in the
// payload.
struct DT_parkingLinkRangeItem_struct {
    Opt<DT_featureReference_struct> reference0;      // 0
    // `ParkingLinkRanges` makes this a list type of its own, so code that fills the item has to
    // build `linkRanges1` and `linkRanges2` with their separate list types even though the
    // elements are `DT_linkRange_struct` in this one and ranges are listed in both.
    Opt<DT_parkingLinkRangeList_struct> linkRanges1;  // 1
    Opt<DT_linkRangeList_struct> linkRanges2;         // 2
    Opt<DT_parkingLinkRangeDetail_struct> detail3;    // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_parkingLinkRangeItem_struct>)
{
    using S = DT_parkingLinkRangeItem_struct;
    // The data ids are local to the enclosing struct: 0x7000 here is `reference0` of the item, and
    // inside `detail3` the same tag starts again for that struct's own `reference0`.
    return tlv::members(tlv::member(&S::reference0, structTag(0)), tlv::member(&S::linkRanges1, structTag(1)),
                        tlv::member(&S::linkRanges2, structTag(2)), tlv::member(&S::detail3, structTag(3)));
}

using DT_parkingLinkRangeItemList_struct = ListWrapper<DT_parkingLinkRangeItem_struct>;

/// A boxed text, its bytes as received.
struct DT_textValue_struct {
    // The box adds a second length field around the text. With 4-byte length fields the text "P1"
    // takes 2 + 4 + 2 = 8 bytes, and those 8 bytes are the body of the member that holds the box.
    Opt<std::string> text;  // 0
};

constexpr auto tlvLayout(tlv::Layout<DT_textValue_struct>)
{
    return tlv::members(tlv::member(&DT_textValue_struct::text, structTag(0)));
}

// An element of `shapeItems9` in a sub-feature. Its three members are independent optionals, so a
// point list can arrive without `value0` or `enum1`.
struct DT_parkingShapeItem_struct {
    Opt<std::uint16_t> value0;                    // 0
    Opt<EnumBox<struct ParkingShapeEnum1>> enum1;  // 1
    Opt<DT_coordinateList_struct> pointList2;      // 2
};

constexpr auto tlvLayout(tlv::Layout<DT_parkingShapeItem_struct>)
{
    using S = DT_parkingShapeItem_struct;
    // `value0` is a plain 16-bit value with wire type 1 (0x1000). The enumeration is boxed in a
    // struct and so takes a length-delimited tag, not the 32-bit tag 0x2001.
    return tlv::members(tlv::member(&S::value0, tlv::tag(1, 0)), tlv::member(&S::enum1, structTag(1)),
                        tlv::member(&S::pointList2, structTag(2)));
}

using DT_parkingShapeItemList_struct = ListWrapper<DT_parkingShapeItem_struct>;

// Several members share a C++ type: lists 2 and 10 hold feature references, lists 3 and 4 hold
// reference values. The compiler cannot notice a mix-up between them, so the pairing of member and
// data id in the table has to be kept by hand.
struct DT_parkingSubFeature_struct {
    Opt<DT_featureReference_struct> reference0;               // 0
    Opt<DT_parkingLinkRangeItemList_struct> linkRangeItems1;  // 1
    Opt<DT_featureReferenceList_struct> referenceList2;       // 2
    Opt<DT_referenceValueList_struct> referenceValues3;       // 3
    Opt<DT_referenceValueList_struct> referenceValues4;       // 4
    Opt<EnumBox<struct ParkingSubFeatureEnum5>> enum5;        // 5
    // A boxed text and not a bare string, so reading it takes two checks: first the box, then its
    // `text`.
    Opt<DT_textValue_struct> text6;                           // 6
    Opt<DT_coordinateList_struct> pointList7;                 // 7
    Opt<std::uint8_t> byte8;                                  // 8
    Opt<DT_parkingShapeItemList_struct> shapeItems9;          // 9
    Opt<DT_featureReferenceList_struct> referenceList10;      // 10
};

constexpr auto tlvLayout(tlv::Layout<DT_parkingSubFeature_struct>)
{
    using S = DT_parkingSubFeature_struct;
    using tlv::member;
    // `byte8` is the one fixed-size entry, with tag 0x0008; the others are length-delimited. Data
    // id 10 gives 0x700A for `referenceList10`.
    return tlv::members(member(&S::reference0, structTag(0)), member(&S::linkRangeItems1, structTag(1)),
                        member(&S::referenceList2, structTag(2)), member(&S::referenceValues3, structTag(3)),
                        member(&S::referenceValues4, structTag(4)), member(&S::enum5, structTag(5)),
                        member(&S::text6, structTag(6)), member(&S::pointList7, structTag(7)),
                        member(&S::byte8, tlv::tag(0, 8)), member(&S::shapeItems9, structTag(9)),
                        member(&S::referenceList10, structTag(10)));
}

using DT_parkingSubFeatureList_struct = ListWrapper<DT_parkingSubFeature_struct>;

// The element type of the automated-parking content and the root of its nesting. The longest path
// runs from the feature through `subFeatures0`, `linkRangeItems1`, `detail3` and a reference-value
// list down to a single reference, with an optional to test at each step.
struct DT_parkingFeature_struct {
    Opt<DT_parkingSubFeatureList_struct> subFeatures0;        // 0
    Opt<DT_parkingLinkRangeItemList_struct> linkRangeItems1;  // 1
    Opt<DT_coordinateList_struct> pointList2;                 // 2
    Opt<EnumBox<struct ParkingFeatureEnum3>> enum3;           // 3
    Opt<DT_featureReference_struct> reference4;               // 4
};

constexpr auto tlvLayout(tlv::Layout<DT_parkingFeature_struct>)
{
    using S = DT_parkingFeature_struct;
    using tlv::member;
    // Even `enum3` is length-delimited, since the box is the member; its 32-bit value follows
    // inside under a tag of its own, 0x2000.
    return tlv::members(member(&S::subFeatures0, structTag(0)), member(&S::linkRangeItems1, structTag(1)),
                        member(&S::pointList2, structTag(2)), member(&S::enum3, structTag(3)),
                        member(&S::reference4, structTag(4)));
}

}  // namespace xog::services::lvm2::datatypes
