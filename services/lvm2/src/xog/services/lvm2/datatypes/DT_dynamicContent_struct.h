// The content of the dynamic-content layer: a list of elements wrapped twice.
#pragma once

#include "xog/services/lvm2/datatypes/DT_attribute_struct.h"
#include "xog/services/lvm2/datatypes/DT_featureReference_struct.h"

namespace xog::services::lvm2::datatypes {

using DT_byteListList_struct = ListWrapper<DT_byteList_struct>;

// Both references have the same type, so only the data id keeps them apart; exchanging the ids
// would still compile and would swap them.
struct DT_dynamicContentElement_struct {
    Opt<DT_featureReference_struct> reference0;  // 0
    Opt<DT_featureReference_struct> reference1;  // 1
    Opt<DT_attributeList_struct> attributes;     // 2
    Opt<DT_byteListList_struct> byteLists;       // 3
};

// No member is a plain number, hence structTag throughout. byteLists is a list whose elements are
// byte lists themselves.
constexpr auto tlvLayout(tlv::Layout<DT_dynamicContentElement_struct>)
{
    using S = DT_dynamicContentElement_struct;
    return tlv::members(tlv::member(&S::reference0, structTag(0)), tlv::member(&S::reference1, structTag(1)),
                        tlv::member(&S::attributes, structTag(2)), tlv::member(&S::byteLists, structTag(3)));
}

using DT_dynamicContentList_struct = ListWrapper<DT_dynamicContentElement_struct>;

// This struct adds a level around the list: a reader first checks that dynamicContentList is
// present and then goes through its elements.
struct DT_dynamicContent_struct {
    Opt<DT_dynamicContentList_struct> dynamicContentList;  // 0
};

constexpr auto tlvLayout(tlv::Layout<DT_dynamicContent_struct>)
{
    return tlv::members(tlv::member(&DT_dynamicContent_struct::dynamicContentList, structTag(0)));
}

}  // namespace xog::services::lvm2::datatypes
