// The layer information that seven of the eight layers carry, with its reference bases, its entries
// and the condition types that links and dynamic content use too.
#pragma once

#include "xog/services/lvm2/datatypes/Lvm2Shapes.h"

#include <string>

namespace xog::services::lvm2::datatypes {

/// A list of plain bytes, read byte by byte up to the member's end.
template <typename Name = void>
using ByteList = ListWrapper<std::uint8_t, Name>;
using DT_byteList_struct = ByteList<>;

// Unlike a byte list, each byte has its own data id and can be absent alone, so byte2 stays byte2
// even when byte1 is missing.
struct DT_fourBytes_struct {
    Opt<std::uint8_t> byte0;  // 0
    Opt<std::uint8_t> byte1;  // 1
    Opt<std::uint8_t> byte2;  // 2
    Opt<std::uint8_t> byte3;  // 3
};

// Four one-byte members, so the first argument stays 0 and only the data id counts up.
constexpr auto tlvLayout(tlv::Layout<DT_fourBytes_struct>)
{
    using S = DT_fourBytes_struct;
    return tlv::members(tlv::member(&S::byte0, tlv::tag(0, 0)), tlv::member(&S::byte1, tlv::tag(0, 1)),
                        tlv::member(&S::byte2, tlv::tag(0, 2)), tlv::member(&S::byte3, tlv::tag(0, 3)));
}

/// One condition.
struct DT_condition_struct {
    Opt<DT_byteList_struct> byteList;                    // 0
    Opt<DT_fourBytes_struct> fourBytes;                  // 1
    // Each enum is named by a struct that is declared on the spot and needs no definition. Such a
    // name belongs to the surrounding namespace, so using it again in another type of this
    // namespace would refer to the same struct; a new enum needs a new name.
    Opt<EnumBox<struct ConditionEnum2>> enum2;           // 2
    Opt<EnumBox<struct ConditionEnum3>> enum3;           // 3
    Opt<EnumBox<struct ConditionEnum4>> enum4;           // 4
    Opt<EnumBox<struct ConditionEnum5>> enum5;           // 5
    Opt<EnumBox<struct ConditionEnum6>> enum6;           // 6
};

// The list, the struct and the five boxed enums all take structTag, so the data id is what tells
// enum2 to enum6 apart on reading.
constexpr auto tlvLayout(tlv::Layout<DT_condition_struct>)
{
    using S = DT_condition_struct;
    return tlv::members(tlv::member(&S::byteList, structTag(0)), tlv::member(&S::fourBytes, structTag(1)),
                        tlv::member(&S::enum2, structTag(2)), tlv::member(&S::enum3, structTag(3)),
                        tlv::member(&S::enum4, structTag(4)), tlv::member(&S::enum5, structTag(5)),
                        tlv::member(&S::enum6, structTag(6)));
}

using DT_conditionList_struct = ListWrapper<DT_condition_struct>;

/// One reference base: the DomainId and LinkId prefix of the features that refer to it.
struct DT_referenceBase_struct {
    // Two parts of 16 bits and a prefix of 32 bits, 64 bits in all, held as three members that can
    // be absent one by one.
    Opt<std::uint16_t> domainPart0;   // 0
    Opt<std::uint16_t> domainPart1;   // 1
    Opt<std::uint32_t> linkIdPrefix;  // 2
};

// The widths decide the tags: both domain parts begin with 1, the prefix with 2. Widening a member
// means changing its tag as well.
constexpr auto tlvLayout(tlv::Layout<DT_referenceBase_struct>)
{
    using S = DT_referenceBase_struct;
    return tlv::members(tlv::member(&S::domainPart0, tlv::tag(1, 0)), tlv::member(&S::domainPart1, tlv::tag(1, 1)),
                        tlv::member(&S::linkIdPrefix, tlv::tag(2, 2)));
}

using DT_referenceBaseList_struct = ListWrapper<DT_referenceBase_struct>;

// The codes differ in range: code8 ends at 255, code16 at 65535. A larger value assigned to code8
// would lose its upper bits.
struct DT_codePair_struct {
    Opt<std::uint8_t> code8;    // 0
    Opt<std::uint16_t> code16;  // 1
};

constexpr auto tlvLayout(tlv::Layout<DT_codePair_struct>)
{
    using S = DT_codePair_struct;
    return tlv::members(tlv::member(&S::code8, tlv::tag(0, 0)), tlv::member(&S::code16, tlv::tag(1, 1)));
}

// An absent code and a code of 0 are different states, so check for presence before comparing the
// value.
struct DT_enumCode_struct {
    Opt<EnumBox<struct EnumCodeKind>> kind;  // 0
    Opt<std::uint8_t> code;                  // 1
};

constexpr auto tlvLayout(tlv::Layout<DT_enumCode_struct>)
{
    using S = DT_enumCode_struct;
    return tlv::members(tlv::member(&S::kind, structTag(0)), tlv::member(&S::code, tlv::tag(0, 1)));
}

using DT_enumCodeList_struct = ListWrapper<DT_enumCode_struct>;

/// A group of conditions; the type has no member of data id 2.
struct DT_conditionGroup_struct {
    Opt<EnumBox<struct ConditionGroupKind>> kind;  // 0
    Opt<std::uint8_t> code;                        // 1
    // The id is 3 although this is the third member, which would be 2 when counted from 0; the
    // layout below has to keep the gap.
    Opt<DT_conditionList_struct> conditionList;    // 3
};

// kind is a boxed enum and takes structTag, code is a bare byte and takes tag(0, 1), although both
// hold small codes.
constexpr auto tlvLayout(tlv::Layout<DT_conditionGroup_struct>)
{
    using S = DT_conditionGroup_struct;
    return tlv::members(tlv::member(&S::kind, structTag(0)), tlv::member(&S::code, tlv::tag(0, 1)),
                        tlv::member(&S::conditionList, structTag(3)));
}

using DT_conditionGroupList_struct = ListWrapper<DT_conditionGroup_struct>;

/// One entry of the layer information, selected by the links' `layerInfoEntryIndex`.
struct DT_layerInfoEntry_struct {
    // Text varies in length like a list, so both strings are tagged with structTag in the layout.
    Opt<std::string> text0;                                    // 0
    Opt<std::string> text1;                                    // 1
    Opt<DT_codePair_struct> codePair;                          // 2
    Opt<DT_enumCodeList_struct> enumCodeList;                  // 3
    Opt<EnumBox<struct LayerInfoEntryEnum4>> enum4;            // 4
    // Conditions are nested two lists deep here: the entry has a list of groups, and each group
    // has a conditionList of its own.
    Opt<DT_conditionGroupList_struct> conditionGroupList;      // 5
    Opt<EnumBox<struct LayerInfoEntrySpeedUnit>> speedUnit;    // 6
};

// None of the seven members is a plain number, so no tlv::tag appears; a number added later would
// need one that fits its width.
constexpr auto tlvLayout(tlv::Layout<DT_layerInfoEntry_struct>)
{
    using S = DT_layerInfoEntry_struct;
    return tlv::members(tlv::member(&S::text0, structTag(0)), tlv::member(&S::text1, structTag(1)),
                        tlv::member(&S::codePair, structTag(2)), tlv::member(&S::enumCodeList, structTag(3)),
                        tlv::member(&S::enum4, structTag(4)), tlv::member(&S::conditionGroupList, structTag(5)),
                        tlv::member(&S::speedUnit, structTag(6)));
}

using DT_layerInfoEntryList_struct = ListWrapper<DT_layerInfoEntry_struct>;

/// The layer information.
struct DT_layerInfo_struct {
    Opt<DT_referenceBaseList_struct> referenceBaseList;    // 0
    // Links select an entry by its index, so the order of this list carries meaning: removing or
    // sorting entries would make the indexes point to other entries.
    Opt<DT_layerInfoEntryList_struct> layerInfoEntryList;  // 1
};

// Both lists are optional, so an index into one of them can be followed only after checking that
// the list is present and long enough.
constexpr auto tlvLayout(tlv::Layout<DT_layerInfo_struct>)
{
    using S = DT_layerInfo_struct;
    return tlv::members(tlv::member(&S::referenceBaseList, structTag(0)),
                        tlv::member(&S::layerInfoEntryList, structTag(1)));
}

}  // namespace xog::services::lvm2::datatypes
