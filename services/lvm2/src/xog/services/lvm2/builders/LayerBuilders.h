// Builders of map-layer values: list wrappers, reference bases and feature references,
// coordinates, layer information, attributes, links and short-range link layers, for the code that
// makes map layers of its own (a generated drive, a network read from elsewhere) and for tests.
#pragma once

#include "xog/services/lvm2/datatypes/LayerElements.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace xog::services::lvm2::builders {

namespace dt = xog::services::lvm2::datatypes;

/// A list wrapper holding `elements`.
template <typename Wrapper>
Wrapper listOf(typename Wrapper::Elements elements)
{
    Wrapper wrapper;
    wrapper.arrayMember = std::move(elements);
    return wrapper;
}

inline dt::DT_referenceBase_struct referenceBase(std::uint16_t domainPart0, std::uint16_t domainPart1,
                                                 std::uint32_t linkIdPrefix)
{
    dt::DT_referenceBase_struct base;
    base.domainPart0 = domainPart0;
    base.domainPart1 = domainPart1;
    base.linkIdPrefix = linkIdPrefix;
    return base;
}

inline dt::DT_featureReference_struct featureReference(std::uint8_t referenceBaseIndex, std::uint64_t featureNumber,
                                                       bool direction = true)
{
    dt::DT_featureReference_struct reference;
    reference.featureNumber = featureNumber;
    reference.referenceBaseIndex = referenceBaseIndex;
    reference.direction = direction;
    return reference;
}

inline dt::DT_coordinate_struct coordinate(std::int32_t longitude, std::int32_t latitude, std::int32_t value2 = 0)
{
    dt::DT_coordinate_struct c;
    c.longitude = longitude;
    c.latitude = latitude;
    c.value2 = value2;
    return c;
}

/// Layer information with the given reference bases and one entry whose `enum4` is `enum4`.
inline dt::DT_layerInfo_struct layerInfo(std::vector<dt::DT_referenceBase_struct> bases, std::uint32_t enum4 = 0)
{
    dt::DT_layerInfoEntry_struct entry;
    entry.enum4.emplace();
    entry.enum4->value = decltype(entry.enum4->value)::value_type(enum4);
    dt::DT_layerInfo_struct info;
    info.referenceBaseList = listOf<dt::DT_referenceBaseList_struct>(std::move(bases));
    info.layerInfoEntryList = listOf<dt::DT_layerInfoEntryList_struct>({entry});
    return info;
}

/// One attribute of `type` with a 16-bit value per position fraction.
inline dt::DT_attribute_struct attribute(std::uint16_t type, std::vector<std::pair<float, std::uint16_t>> values)
{
    std::vector<dt::DT_attributeValue_struct> items;
    for (const auto& [fraction, value] : values) {
        dt::DT_attributeValue_struct item;
        item.positionFraction = fraction;
        item.data.emplace().value16 = value;
        items.push_back(std::move(item));
    }
    dt::DT_attribute_struct a;
    a.attributeType = type;
    a.direction.emplace().value = dt::DT_direction_struct::Enum(3);
    a.values = listOf<dt::DT_attributeValueList_struct>(std::move(items));
    return a;
}

/// A complete link of reference base 0: its number, end-node references, `points` shape points
/// running east from (longitude, latitude), a lane-count attribute and a length.
inline dt::DT_link_struct link(std::uint64_t number, std::size_t points, std::int32_t longitude = 0x08000000,
                               std::int32_t latitude = 0x22000000)
{
    dt::DT_link_struct l;
    l.layerInfoEntryIndex = 0;
    l.startNodeLinks = listOf<dt::DT_featureReferenceList_struct>({featureReference(0, number + 1000, false)});
    l.endNodeLinks = listOf<dt::DT_featureReferenceList_struct>({featureReference(0, number + 2000)});
    l.enum3.emplace().value = decltype(l.enum3->value)::value_type(1);
    l.linkId = featureReference(0, number);
    l.flag5 = false;
    l.direction.emplace().value = dt::DT_direction_struct::Enum(3);
    std::vector<dt::DT_coordinate_struct> shape;
    for (std::size_t i = 0; i < points; ++i) {
        shape.push_back(coordinate(longitude + static_cast<std::int32_t>(i) * 1000, latitude));
    }
    l.shapePoints = listOf<dt::DT_coordinateList_struct>(std::move(shape));
    l.attributes = listOf<dt::DT_attributeList_struct>({attribute(217, {{0.0f, 2}, {0.5f, 3}})});
    l.value16 = 0;
    l.length = 100.0f;
    return l;
}

/// A short-range link layer of `links` with layer information of one reference base.
inline dt::DT_linkLayerShortRange_struct linkLayer(std::vector<dt::DT_link_struct> links,
                                                   dt::DT_layerInfo_struct info = layerInfo({referenceBase(
                                                       0x1234, 0x5678, 0xAABBCCDD)}))
{
    dt::DT_linkLayerShortRange_struct layer;
    layer.header.emplace().fill(0);
    layer.linkLayerShortRange = std::move(links);
    layer.layerInfo = std::move(info);
    return layer;
}

}  // namespace xog::services::lvm2::builders
