// The link group of the lane layer with its link ranges, lanes, boundaries and associations.
#pragma once

#include "xog/services/lvm2/datatypes/DT_attribute_struct.h"
#include "xog/services/lvm2/datatypes/DT_featureReference_struct.h"

namespace xog::services::lvm2::datatypes {

/// A stretch of one link.
struct DT_linkRange_struct {
    Opt<DT_featureReference_struct> linkReference;  // 0
    // Fractions of the link's length: 0.25 and 0.75 mark the middle half of the link. The type
    // does not check their order or range.
    Opt<float> startFraction;                       // 1
    Opt<float> endFraction;                         // 2
};

// The reference takes id 0 here, so the fractions have ids 1 and 2, while DT_fractionRange_struct
// below uses 0 and 1 for the same pair.
constexpr auto tlvLayout(tlv::Layout<DT_linkRange_struct>)
{
    using S = DT_linkRange_struct;
    return tlv::members(tlv::member(&S::linkReference, structTag(0)),
                        tlv::member(&S::startFraction, tlv::tag(2, 1)), tlv::member(&S::endFraction, tlv::tag(2, 2)));
}

using DT_linkRangeList_struct = ListWrapper<DT_linkRange_struct>;

/// One lane; the type has no member of data id 4.
struct DT_lane_struct {
    // The two lists share one type, so nothing but the data id separates them.
    Opt<DT_featureReferenceList_struct> referenceList0;  // 0
    Opt<DT_featureReferenceList_struct> referenceList1;  // 1
    Opt<float> float2;                                   // 2
    Opt<DT_coordinateList_struct> geometry;              // 3
    // The ids jump from 3 to 5 here, and from this point on a member's id is one more than its
    // position counted from 0.
    Opt<EnumBox<struct LaneEnum5>> enum5;                // 5
    Opt<EnumBox<struct LaneEnum6>> enum6;                // 6
    Opt<DT_featureReference_struct> laneReference;       // 7
    Opt<DT_featureReference_struct> reference8;          // 8
    Opt<std::uint8_t> byte9;                             // 9
    Opt<DT_attributeList_struct> attributes;             // 10
    Opt<float> float11;                                  // 11
};

// The eleven members use the ids 0 to 3 and 5 to 11. Numbering them by position would give float11
// the id 10 and make it collide with attributes, so a new member needs its id written out like the
// rest.
constexpr auto tlvLayout(tlv::Layout<DT_lane_struct>)
{
    using S = DT_lane_struct;
    using tlv::member;
    using tlv::tag;
    return tlv::members(member(&S::referenceList0, structTag(0)), member(&S::referenceList1, structTag(1)),
                        member(&S::float2, tag(2, 2)), member(&S::geometry, structTag(3)),
                        member(&S::enum5, structTag(5)), member(&S::enum6, structTag(6)),
                        member(&S::laneReference, structTag(7)), member(&S::reference8, structTag(8)),
                        member(&S::byte9, tag(0, 9)), member(&S::attributes, structTag(10)),
                        member(&S::float11, tag(2, 11)));
}

using DT_laneList_struct = ListWrapper<DT_lane_struct>;

/// A stretch given by two fractions.
struct DT_fractionRange_struct {
    // These fractions come without a link reference, so the stretch has meaning only together with
    // the object that contains it.
    Opt<float> startFraction;  // 0
    Opt<float> endFraction;    // 1
};

constexpr auto tlvLayout(tlv::Layout<DT_fractionRange_struct>)
{
    using S = DT_fractionRange_struct;
    return tlv::members(tlv::member(&S::startFraction, tlv::tag(2, 0)), tlv::member(&S::endFraction, tlv::tag(2, 1)));
}

/// One element of a boundary; the type has no member of data id 5.
struct DT_boundaryElement_struct {
    Opt<EnumBox<struct BoundaryElementEnum0>> enum0;  // 0
    Opt<bool> flag1;                                  // 1
    Opt<bool> flag2;                                  // 2
    // The range and the geometry are separate optional members: an element may have either, both
    // or neither.
    Opt<DT_fractionRange_struct> range;               // 3
    Opt<DT_coordinateList_struct> geometry;           // 4
    Opt<EnumBox<struct BoundaryElementEnum6>> enum6;  // 6
    Opt<std::uint8_t> byte7;                          // 7
};

// The ids go from 4 straight to 6, so enum6 is not numbered by its position. The two flags and
// byte7 are one byte wide each and share the first argument 0.
constexpr auto tlvLayout(tlv::Layout<DT_boundaryElement_struct>)
{
    using S = DT_boundaryElement_struct;
    using tlv::member;
    using tlv::tag;
    return tlv::members(member(&S::enum0, structTag(0)), member(&S::flag1, tag(0, 1)), member(&S::flag2, tag(0, 2)),
                        member(&S::range, structTag(3)), member(&S::geometry, structTag(4)),
                        member(&S::enum6, structTag(6)), member(&S::byte7, tag(0, 7)));
}

using DT_boundaryElementList_struct = ListWrapper<DT_boundaryElement_struct>;

/// One boundary.
struct DT_boundary_struct {
    // The elements keep the order of the list. An absent list and an empty one are different
    // states, and a reader has to cope with both.
    Opt<DT_boundaryElementList_struct> elements;  // 0
};

// A struct with one member still needs its own layout: the boundary is an element of a list and
// forms a level of its own between the group and its elements.
constexpr auto tlvLayout(tlv::Layout<DT_boundary_struct>)
{
    return tlv::members(tlv::member(&DT_boundary_struct::elements, structTag(0)));
}

using DT_boundaryList_struct = ListWrapper<DT_boundary_struct>;

/// A group of boundaries; its only member has data id 1.
struct DT_boundaryGroup_struct {
    Opt<DT_boundaryList_struct> boundaries;  // 1
};

// The id is 1 although this is the only member. With 0 the layout would no longer match data that
// carries the boundaries under 1.
constexpr auto tlvLayout(tlv::Layout<DT_boundaryGroup_struct>)
{
    return tlv::members(tlv::member(&DT_boundaryGroup_struct::boundaries, structTag(1)));
}

using DT_boundaryGroupList_struct = ListWrapper<DT_boundaryGroup_struct>;

/// An association of the link group with other lane groups.
struct DT_laneGroupAssociation_struct {
    // The type stands once beside a list of references, so it applies to all of them; a different
    // type needs another association.
    Opt<EnumBox<struct LaneGroupAssociationType>> associationType;  // 0
    Opt<DT_featureReferenceList_struct> linkGroupReferences;         // 1
};

// Both members take structTag, the type because it is a boxed enum and the references because they
// are a list.
constexpr auto tlvLayout(tlv::Layout<DT_laneGroupAssociation_struct>)
{
    using S = DT_laneGroupAssociation_struct;
    return tlv::members(tlv::member(&S::associationType, structTag(0)),
                        tlv::member(&S::linkGroupReferences, structTag(1)));
}

using DT_laneGroupAssociationList_struct = ListWrapper<DT_laneGroupAssociation_struct>;

/// The lane-level description of one stretch of the road network.
struct DT_linkGroup_struct {
    // A single reference, in contrast to linkRanges, which can name several links with a stretch
    // of each.
    Opt<DT_featureReference_struct> linkReference;                   // 0
    Opt<DT_linkRangeList_struct> linkRanges;                         // 1
    Opt<DT_laneList_struct> lanes;                                   // 2
    // Boundary elements lie three lists deep: boundaryGroups, then boundaries, then elements. Each
    // level is optional and has to be checked before going on to the next.
    Opt<DT_boundaryGroupList_struct> boundaryGroups;                 // 3
    Opt<DT_laneGroupAssociationList_struct> laneGroupAssociations;   // 4
    Opt<std::uint8_t> byte5;                                         // 5
};

// byte5 is the only plain number and the only member with tlv::tag, one byte wide under id 5; the
// others are structs or lists. The ids run from 0 to 5 without a gap.
constexpr auto tlvLayout(tlv::Layout<DT_linkGroup_struct>)
{
    using S = DT_linkGroup_struct;
    using tlv::member;
    return tlv::members(member(&S::linkReference, structTag(0)), member(&S::linkRanges, structTag(1)),
                        member(&S::lanes, structTag(2)), member(&S::boundaryGroups, structTag(3)),
                        member(&S::laneGroupAssociations, structTag(4)), member(&S::byte5, tlv::tag(0, 5)));
}

}  // namespace xog::services::lvm2::datatypes
