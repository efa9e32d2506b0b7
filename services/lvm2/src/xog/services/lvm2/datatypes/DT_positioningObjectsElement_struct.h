// The content of the positioning-objects layer: elements with their objects and the objects' parts.
#pragma once

#include "xog/services/lvm2/datatypes/DT_featureReference_struct.h"

namespace xog::services::lvm2::datatypes {

// Held as `part1` of an object. Its two enumerations are separate types, so a value of `enum0`
// cannot be assigned to `enum1` by mistake.
struct DT_positioningObjectPart1_struct {
    Opt<EnumBox<struct ObjectPart1Enum0>> enum0;  // 0
    Opt<EnumBox<struct ObjectPart1Enum1>> enum1;  // 1
    Opt<std::uint16_t> value2;                    // 2
    // A present `line3` may still have no `arrayMember`, which differs from a line whose array is
    // there and empty.
    Opt<DT_coordinateList_struct> line3;          // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_positioningObjectPart1_struct>)
{
    using S = DT_positioningObjectPart1_struct;
    // Three entries are length-delimited; `value2` is a bare 16-bit value and takes wire type 1,
    // tag 0x1002.
    return tlv::members(tlv::member(&S::enum0, structTag(0)), tlv::member(&S::enum1, structTag(1)),
                        tlv::member(&S::value2, tlv::tag(1, 2)), tlv::member(&S::line3, structTag(3)));
}

// Two points, three 16-bit values and a boxed enumeration. Both points have one type and so do the
// three values, which leaves the data ids as the only thing that separates them.
struct DT_positioningObjectPart2_struct {
    Opt<DT_coordinate_struct> point0;             // 0
    Opt<DT_coordinate_struct> point1;             // 1
    Opt<std::uint16_t> value2;                    // 2
    Opt<std::uint16_t> value3;                    // 3
    Opt<std::uint16_t> value4;                    // 4
    Opt<EnumBox<struct ObjectPart2Enum5>> enum5;  // 5
};

constexpr auto tlvLayout(tlv::Layout<DT_positioningObjectPart2_struct>)
{
    using S = DT_positioningObjectPart2_struct;
    using tlv::member;
    using tlv::tag;
    // The 16-bit members run from 0x1002 to 0x1004, between the length-delimited points (0x7000,
    // 0x7001) and the boxed `enum5` (0x7005). Entries are kept in ascending data id, the order in
    // which a sender must deliver them to have them all read.
    return tlv::members(member(&S::point0, structTag(0)), member(&S::point1, structTag(1)),
                        member(&S::value2, tag(1, 2)), member(&S::value3, tag(1, 3)), member(&S::value4, tag(1, 4)),
                        member(&S::enum5, structTag(5)));
}

// Held as `part3` of an object. Unlike part 1 it carries two coordinate lists and no number;
// either list may be absent without the other.
struct DT_positioningObjectPart3_struct {
    Opt<EnumBox<struct ObjectPart3Enum0>> enum0;  // 0
    Opt<EnumBox<struct ObjectPart3Enum1>> enum1;  // 1
    Opt<DT_coordinateList_struct> line2;          // 2
    Opt<DT_coordinateList_struct> line3;          // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_positioningObjectPart3_struct>)
{
    using S = DT_positioningObjectPart3_struct;
    // `line2` and `line3` could be swapped here without a compile error, and each line would then
    // be decoded into the other's member.
    return tlv::members(tlv::member(&S::enum0, structTag(0)), tlv::member(&S::enum1, structTag(1)),
                        tlv::member(&S::line2, structTag(2)), tlv::member(&S::line3, structTag(3)));
}

// Four bare 16-bit values with no nested struct. When all are present the body has a fixed size: 4
// times a 2-byte tag and a 2-byte value, 16 bytes.
struct DT_positioningObjectPart4_struct {
    Opt<std::uint16_t> value0;  // 0
    Opt<std::uint16_t> value1;  // 1
    Opt<std::uint16_t> value2;  // 2
    Opt<std::uint16_t> value3;  // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_positioningObjectPart4_struct>)
{
    using S = DT_positioningObjectPart4_struct;
    // Wire type 1 throughout, tags 0x1000 to 0x1003, because each member is a plain 16-bit value.
    return tlv::members(tlv::member(&S::value0, tlv::tag(1, 0)), tlv::member(&S::value1, tlv::tag(1, 1)),
                        tlv::member(&S::value2, tlv::tag(1, 2)), tlv::member(&S::value3, tlv::tag(1, 3)));
}

// One object with up to four parts of different shape. Nothing in the type ties `enum0` or `enum5`
// to a particular part, or limits an object to one part, so a reader tests each part's optional
// before using it.
struct DT_positioningObject_struct {
    Opt<EnumBox<struct ObjectEnum0>> enum0;        // 0
    Opt<DT_positioningObjectPart1_struct> part1;   // 1
    Opt<DT_positioningObjectPart2_struct> part2;   // 2
    Opt<DT_positioningObjectPart3_struct> part3;   // 3
    Opt<DT_positioningObjectPart4_struct> part4;   // 4
    Opt<EnumBox<struct ObjectEnum5>> enum5;        // 5
};

constexpr auto tlvLayout(tlv::Layout<DT_positioningObject_struct>)
{
    using S = DT_positioningObject_struct;
    using tlv::member;
    // The parts are length-delimited structs, so their inner tags start again at data id 0: 0x7000
    // is `enum0` of the object here and `enum0` of part 1 one level deeper.
    return tlv::members(member(&S::enum0, structTag(0)), member(&S::part1, structTag(1)),
                        member(&S::part2, structTag(2)), member(&S::part3, structTag(3)),
                        member(&S::part4, structTag(4)), member(&S::enum5, structTag(5)));
}

using DT_positioningObjectList_struct = ListWrapper<DT_positioningObject_struct>;

/// One element of the layer; the type has no member of data id 1.
struct DT_positioningObjectsElement_struct {
    Opt<std::uint8_t> byte0;                          // 0
    // The second member, yet its data id is 2. The id in the table and not the position in the
    // struct decides the tag, here 0x7002.
    Opt<DT_positioningObjectList_struct> objects;     // 2
    Opt<DT_coordinate_struct> point3;                 // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_positioningObjectsElement_struct>)
{
    using S = DT_positioningObjectsElement_struct;
    // Numbering these entries by position would give `objects` the tag 0x7001, and lists sent as
    // 0x7002 would no longer reach it.
    return tlv::members(tlv::member(&S::byte0, tlv::tag(0, 0)), tlv::member(&S::objects, structTag(2)),
                        tlv::member(&S::point3, structTag(3)));
}

}  // namespace xog::services::lvm2::datatypes
