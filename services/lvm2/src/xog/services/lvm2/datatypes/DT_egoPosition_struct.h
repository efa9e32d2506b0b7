// The content of the ego-position layer: one position record with its samples and a list of items.
#pragma once

#include "xog/services/lvm2/datatypes/DT_featureReference_struct.h"

namespace xog::services::lvm2::datatypes {

/// A coordinate with a value.
struct DT_pointValue_struct {
    // The value belongs to the point beside it but is optional on its own, so either one can be
    // present without the other.
    Opt<DT_coordinate_struct> point;  // 0
    Opt<float> float1;                // 1
};

constexpr auto tlvLayout(tlv::Layout<DT_pointValue_struct>)
{
    using S = DT_pointValue_struct;
    return tlv::members(tlv::member(&S::point, structTag(0)), tlv::member(&S::float1, tlv::tag(2, 1)));
}

/// A map-feature reference with a value.
struct DT_referenceValue_struct {
    Opt<DT_featureReference_struct> reference;  // 0
    Opt<float> float1;                          // 1
};

// Has the same shape as the layout of DT_pointValue_struct, with a feature reference in place of
// the coordinate; the data ids alone do not tell the two types apart.
constexpr auto tlvLayout(tlv::Layout<DT_referenceValue_struct>)
{
    using S = DT_referenceValue_struct;
    return tlv::members(tlv::member(&S::reference, structTag(0)), tlv::member(&S::float1, tlv::tag(2, 1)));
}

/// One sample of the position record; `Name` makes the two samples types of their own.
template <typename Name>
struct EgoPositionSample {
    Opt<DT_pointValue_struct> point0;               // 0
    Opt<DT_referenceValue_struct> referenceValue1;  // 1
    Opt<float> float2;                              // 2
};

// One template serves both samples: Name is deduced from the argument, and S includes it because
// the member pointers belong to that one instantiation. A change to the layout here therefore
// affects sample0 and sample2 alike.
template <typename Name>
constexpr auto tlvLayout(tlv::Layout<EgoPositionSample<Name>>)
{
    using S = EgoPositionSample<Name>;
    return tlv::members(tlv::member(&S::point0, structTag(0)), tlv::member(&S::referenceValue1, structTag(1)),
                        tlv::member(&S::float2, tlv::tag(2, 2)));
}

using DT_egoPositionSample0_struct = EgoPositionSample<struct EgoSample0>;
using DT_egoPositionSample2_struct = EgoPositionSample<struct EgoSample2>;

/// The position record; the type has no members of data ids 1 and 4.
struct DT_egoPositionData_struct {
    Opt<DT_egoPositionSample0_struct> sample0;  // 0
    Opt<DT_egoPositionSample2_struct> sample2;  // 2
    Opt<DT_pointValue_struct> point3;           // 3
    // The only 64-bit member of the record, so its tag below begins with 3.
    Opt<std::uint64_t> value5;                  // 5
    Opt<float> float6;                          // 6
};

// The ids are written out as 0, 2, 3, 5 and 6 to keep the gaps. Numbering the members by position
// would give sample2 the id 1 and shift each member after it.
constexpr auto tlvLayout(tlv::Layout<DT_egoPositionData_struct>)
{
    using S = DT_egoPositionData_struct;
    using tlv::member;
    return tlv::members(member(&S::sample0, structTag(0)), member(&S::sample2, structTag(2)),
                        member(&S::point3, structTag(3)), member(&S::value5, tlv::tag(3, 5)),
                        member(&S::float6, tlv::tag(2, 6)));
}

/// A reference with a flag.
struct DT_referenceFlag_struct {
    Opt<DT_featureReference_struct> reference;  // 0
    // The flag sits next to one reference, so each entry of a DT_referenceFlagList_struct carries
    // its own.
    Opt<bool> flag1;                            // 1
};

constexpr auto tlvLayout(tlv::Layout<DT_referenceFlag_struct>)
{
    using S = DT_referenceFlag_struct;
    return tlv::members(tlv::member(&S::reference, structTag(0)), tlv::member(&S::flag1, tlv::tag(0, 1)));
}

using DT_referenceFlagList_struct = ListWrapper<DT_referenceFlag_struct>;

// An item has a whole list of flagged references but just one enum, one byte and one float, which
// therefore apply to the item and not to a single reference.
struct DT_egoItem_struct {
    Opt<EnumBox<struct EgoItemEnum0>> enum0;             // 0
    Opt<DT_referenceFlagList_struct> referenceFlags1;     // 1
    Opt<std::uint8_t> byte2;                              // 2
    Opt<float> float3;                                    // 3
};

// byte2 and float3 are both plain numbers but differ in width, so their tags begin with 0 and 2;
// the enum and the list use structTag.
constexpr auto tlvLayout(tlv::Layout<DT_egoItem_struct>)
{
    using S = DT_egoItem_struct;
    return tlv::members(tlv::member(&S::enum0, structTag(0)), tlv::member(&S::referenceFlags1, structTag(1)),
                        tlv::member(&S::byte2, tlv::tag(0, 2)), tlv::member(&S::float3, tlv::tag(2, 3)));
}

using DT_egoItemList_struct = ListWrapper<DT_egoItem_struct>;

// The position record occurs at most once, while the items form a list; each can be present
// without the other.
struct DT_egoPosition_struct {
    Opt<DT_egoPositionData_struct> positionData;  // 0
    Opt<bool> flag1;                              // 1
    Opt<bool> flag2;                              // 2
    Opt<DT_egoItemList_struct> itemList3;         // 3
    Opt<float> float4;                            // 4
};

// flag1 and flag2 agree in type and width, so the compiler would accept exchanged ids, and the two
// flags would silently trade places. The using declarations stay inside the function to keep the
// short names out of the namespace of this header.
constexpr auto tlvLayout(tlv::Layout<DT_egoPosition_struct>)
{
    using S = DT_egoPosition_struct;
    using tlv::member;
    using tlv::tag;
    return tlv::members(member(&S::positionData, structTag(0)), member(&S::flag1, tag(0, 1)),
                        member(&S::flag2, tag(0, 2)), member(&S::itemList3, structTag(3)),
                        member(&S::float4, tag(2, 4)));
}

}  // namespace xog::services::lvm2::datatypes
