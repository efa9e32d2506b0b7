// The elements of the eight Lvm2 fields: the 16-byte header, the layer content and the layer
// information (the timezone element has no layer information).
#pragma once

#include "xog/services/lvm2/datatypes/DT_dynamicContent_struct.h"
#include "xog/services/lvm2/datatypes/DT_egoPosition_struct.h"
#include "xog/services/lvm2/datatypes/DT_layerInfo_struct.h"
#include "xog/services/lvm2/datatypes/DT_linkGroup_struct.h"
#include "xog/services/lvm2/datatypes/DT_link_struct.h"
#include "xog/services/lvm2/datatypes/DT_parkingFeature_struct.h"
#include "xog/services/lvm2/datatypes/DT_positioningObjectsElement_struct.h"
#include "xog/services/lvm2/datatypes/DT_timezoneContent_struct.h"

#include <array>
#include <vector>

namespace xog::services::lvm2::datatypes {

using Header = std::array<std::uint8_t, 16>;

/// The table of a layer element: header 0x7000, `content` 0x7001, layerInfo 0x7002.
template <typename S, typename Content>
constexpr auto frameLayout(Content S::*content)
{
    // The content is passed as a member pointer because each layer names that field differently,
    // while `header` and `layerInfo` are looked up by name. A struct without either of these two
    // does not compile here. `S` is deduced from the pointer, so callers pass just the address of
    // the member.
    return tlv::members(tlv::member(&S::header, structTag(0)), tlv::member(content, structTag(1)),
                        tlv::member(&S::layerInfo, structTag(2)));
}

struct DT_automatedParkingLayer_struct {
    // The array has a fixed size: a received header longer than 16 bytes is cut to its first 16,
    // and a shorter one fails the decoding.
    Opt<Header> header;
    // A bare vector and not a `ListWrapper`: the elements start directly behind the length of
    // 0x7001, without an inner 0x7000. A content of length 0 gives a present, empty vector.
    Opt<std::vector<DT_parkingFeature_struct>> automatedParkingLayer;
    Opt<DT_layerInfo_struct> layerInfo;
};

constexpr auto tlvLayout(tlv::Layout<DT_automatedParkingLayer_struct>)
{
    return frameLayout(&DT_automatedParkingLayer_struct::automatedParkingLayer);
}

struct DT_dynamicContentLayer_struct {
    Opt<Header> header;
    // A single struct, whose members follow the length of 0x7001 directly. The repeated records
    // sit deeper, in the list that this struct holds.
    Opt<DT_dynamicContent_struct> dynamicContentLayer;
    Opt<DT_layerInfo_struct> layerInfo;
};

constexpr auto tlvLayout(tlv::Layout<DT_dynamicContentLayer_struct>)
{
    return frameLayout(&DT_dynamicContentLayer_struct::dynamicContentLayer);
}

struct DT_egoPositionLayer_struct {
    Opt<Header> header;
    // One struct per element and no list; the body of 0x7001 is the members of the ego position
    // themselves.
    Opt<DT_egoPosition_struct> egoPositionLayer;
    Opt<DT_layerInfo_struct> layerInfo;
};

constexpr auto tlvLayout(tlv::Layout<DT_egoPositionLayer_struct>)
{
    return frameLayout(&DT_egoPositionLayer_struct::egoPositionLayer);
}

struct DT_laneLayer_struct {
    Opt<Header> header;
    // Like the parking content, a bare vector of records; an element of length 0 still counts as a
    // link group, with its members absent.
    Opt<std::vector<DT_linkGroup_struct>> linkGroups;
    Opt<DT_layerInfo_struct> layerInfo;
};

constexpr auto tlvLayout(tlv::Layout<DT_laneLayer_struct>) { return frameLayout(&DT_laneLayer_struct::linkGroups); }

struct DT_linkLayerLongRange_struct {
    Opt<Header> header;
    // The same element type and table as the short-range layer, so a payload of one decodes as the
    // other. The bytes do not tell the range; the caller picks it with the struct type.
    Opt<std::vector<DT_link_struct>> linkLayerLongRange;
    Opt<DT_layerInfo_struct> layerInfo;
};

constexpr auto tlvLayout(tlv::Layout<DT_linkLayerLongRange_struct>)
{
    return frameLayout(&DT_linkLayerLongRange_struct::linkLayerLongRange);
}

struct DT_linkLayerShortRange_struct {
    Opt<Header> header;
    // A change to `DT_link_struct` or its table affects this layer and the long-range one alike.
    Opt<std::vector<DT_link_struct>> linkLayerShortRange;
    Opt<DT_layerInfo_struct> layerInfo;
};

constexpr auto tlvLayout(tlv::Layout<DT_linkLayerShortRange_struct>)
{
    return frameLayout(&DT_linkLayerShortRange_struct::linkLayerShortRange);
}

struct DT_positioningObjectsLayer_struct {
    Opt<Header> header;
    // Each element holds its own list of objects, so objects are reached through two levels of
    // repetition.
    Opt<std::vector<DT_positioningObjectsElement_struct>> positioningObjectsLayer;
    Opt<DT_layerInfo_struct> layerInfo;
};

constexpr auto tlvLayout(tlv::Layout<DT_positioningObjectsLayer_struct>)
{
    return frameLayout(&DT_positioningObjectsLayer_struct::positioningObjectsLayer);
}

/// The timezone element: header and content only.
struct DT_timezoneInformation_struct {
    Opt<Header> header;
    Opt<DT_timezoneContent_struct> timezoneInformation;
};

constexpr auto tlvLayout(tlv::Layout<DT_timezoneInformation_struct>)
{
    using S = DT_timezoneInformation_struct;
    // Written out because `frameLayout` needs a `layerInfo` member, which this struct lacks. With
    // no entry for data id 2, a received 0x7002 is skipped as an unknown member.
    return tlv::members(tlv::member(&S::header, structTag(0)), tlv::member(&S::timezoneInformation, structTag(1)));
}

}  // namespace xog::services::lvm2::datatypes
