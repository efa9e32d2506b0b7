// The typed values along a link or a lane: attributes, their values and the conditional data.
#pragma once

#include "xog/services/lvm2/datatypes/DT_layerInfo_struct.h"

namespace xog::services::lvm2::datatypes {

/// A direction code 1, 2 or 3; one type for the link's and the attribute's `direction`.
using DT_direction_struct = EnumBox<struct Direction>;

// The number beside each member is its data id, and it has to agree with the tag in the layout
// below. The members are optional, so test each one before reading it.
struct DT_conditionalValue_struct {
    Opt<std::uint32_t> value;                                // 0
    Opt<EnumBox<struct ConditionalValueEnum1>> enum1;        // 1
    Opt<DT_conditionList_struct> conditions;                 // 2
    Opt<bool> flag3;                                         // 3
};

// Pairs each member with its tag. The first argument of tlv::tag follows the member's width: 0 for
// one byte, 1 for 16 bits, 2 for 32 bits, 3 for 64 bits; the second is the data id. Structs,
// lists, strings and boxed enums take structTag with the data id alone.
constexpr auto tlvLayout(tlv::Layout<DT_conditionalValue_struct>)
{
    using S = DT_conditionalValue_struct;
    return tlv::members(tlv::member(&S::value, tlv::tag(2, 0)), tlv::member(&S::enum1, structTag(1)),
                        tlv::member(&S::conditions, structTag(2)), tlv::member(&S::flag3, tlv::tag(0, 3)));
}

// The conditions have data id 1 and the enum 2, the reverse of DT_conditionalValue_struct, so the
// two layouts cannot be copied from each other.
struct DT_conditionalFlag_struct {
    Opt<bool> flag;                                          // 0
    Opt<DT_conditionList_struct> conditions;                 // 1
    Opt<EnumBox<struct ConditionalFlagEnum2>> enum2;         // 2
};

constexpr auto tlvLayout(tlv::Layout<DT_conditionalFlag_struct>)
{
    using S = DT_conditionalFlag_struct;
    return tlv::members(tlv::member(&S::flag, tlv::tag(0, 0)), tlv::member(&S::conditions, structTag(1)),
                        tlv::member(&S::enum2, structTag(2)));
}

/// The value of an attribute.
struct DT_attributeData_struct {
    // The five members are independent: nothing in the type limits an attribute to one of them, so
    // a reader checks which are present.
    Opt<std::uint16_t> value16;                              // 0
    Opt<float> valueFloat;                                   // 1
    // The name in angle brackets keeps this list apart from the other byte lists, although the
    // elements are plain bytes in each of them.
    Opt<ByteList<struct AttributeDataBytes2>> bytes2;        // 2
    Opt<DT_conditionalValue_struct> conditionalValue;        // 3
    Opt<DT_conditionalFlag_struct> conditionalFlag;          // 4
};

constexpr auto tlvLayout(tlv::Layout<DT_attributeData_struct>)
{
    using S = DT_attributeData_struct;
    // The tag gives the width and not the kind of number: valueFloat has the same first argument
    // as a 32-bit integer, and only the data id tells the reader that it is a float.
    return tlv::members(tlv::member(&S::value16, tlv::tag(1, 0)), tlv::member(&S::valueFloat, tlv::tag(2, 1)),
                        tlv::member(&S::bytes2, structTag(2)), tlv::member(&S::conditionalValue, structTag(3)),
                        tlv::member(&S::conditionalFlag, structTag(4)));
}

/// One value of an attribute, starting at a fraction of the link's length.
struct DT_attributeValue_struct {
    // On a link of 200 m, a fraction of 0.25 puts the start of this value 50 m along the link.
    Opt<float> positionFraction;                             // 0
    Opt<DT_attributeData_struct> data;                       // 1
    Opt<ByteList<struct AttributeValueBytes2>> bytes2;       // 2
};

constexpr auto tlvLayout(tlv::Layout<DT_attributeValue_struct>)
{
    using S = DT_attributeValue_struct;
    return tlv::members(tlv::member(&S::positionFraction, tlv::tag(2, 0)), tlv::member(&S::data, structTag(1)),
                        tlv::member(&S::bytes2, structTag(2)));
}

using DT_attributeValueList_struct = ListWrapper<DT_attributeValue_struct>;

/// A typed sequence of values along the link.
struct DT_attribute_struct {
    Opt<float> float0;                                       // 0
    Opt<std::uint16_t> attributeType;                        // 1
    Opt<DT_direction_struct> direction;                      // 2
    Opt<DT_attributeValueList_struct> values;                // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_attribute_struct>)
{
    using S = DT_attribute_struct;
    // The direction holds a mere code, yet it is a boxed enum and so needs structTag, unlike the
    // plain 16-bit attributeType before it.
    return tlv::members(tlv::member(&S::float0, tlv::tag(2, 0)), tlv::member(&S::attributeType, tlv::tag(1, 1)),
                        tlv::member(&S::direction, structTag(2)), tlv::member(&S::values, structTag(3)));
}

using DT_attributeList_struct = ListWrapper<DT_attribute_struct>;

}  // namespace xog::services::lvm2::datatypes
