// The tag tables of the map-data types: every type's tags in the order of its declaration.
#include "xog/services/lvm2/datatypes/LayerElements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xog::services::lvm2::datatypes {
namespace {

// Reads the tag list that is declared for S and turns each tag into its 16-bit number. The order
// is kept, because the tests compare position by position: two swapped members fail just like a
// changed tag.
template <typename S>
std::vector<std::uint16_t> tagsOf()
{
    std::vector<std::uint16_t> tags;
    for (const tlv::Tag& t : tlv::getTagList<S>()) {
        // The number holds the wire type in its top hex digit and the data id in the lower three.
        // For example, 0x200B is wire type 2 with data id 11, and 0x7002 is wire type 7 with data
        // id 2.
        tags.push_back(tlv::tagValue(t));
    }
    return tags;
}

// One row of the comparison. Both lists are plain numbers, so rows for unrelated types fit in one
// vector, and the type name serves only to tell in a failure message which row differs.
struct TableCase {
    std::string type;
    std::vector<std::uint16_t> actual;
    std::vector<std::uint16_t> expected;
};

using V = std::vector<std::uint16_t>;
// Shared by the types whose only member is an array with data id 0, such as the list wrappers.
const V kList{0x7000};
// The single 32-bit member of the types that box one enum value.
const V kEnum{0x2000};

// Pins the declared tables against lists written out by hand. Order is part of what is checked,
// since decoding walks a table forward and leaves a member unset when it arrives after a later
// one. When a type gains, loses or moves a member, its row here has to change with it; a new type
// is not covered until it gets a row.
TEST(Lvm2TagTables, EveryTypeAsDeclared)
{
    // Data ids need not be contiguous: lane has no 4, linkItem and boundaryElement have no 5, and
    // boundaryGroup starts at 1. Such gaps are part of the expected tables and must not be closed
    // up, as closing one would renumber the members behind it. The row of featureReference is the
    // one whose data ids do not ascend: 0x3001 stands before 0x0000, so a sender has to put the
    // number ahead of the index. The enumBox row names a struct that is only declared in place, so
    // its table must not depend on the boxed type being complete.
    const std::vector<TableCase> cases{
        // frame and layer information
        {"linkLayerShortRange", tagsOf<DT_linkLayerShortRange_struct>(), {0x7000, 0x7001, 0x7002}},
        {"linkLayerLongRange", tagsOf<DT_linkLayerLongRange_struct>(), {0x7000, 0x7001, 0x7002}},
        {"laneLayer", tagsOf<DT_laneLayer_struct>(), {0x7000, 0x7001, 0x7002}},
        {"automatedParkingLayer", tagsOf<DT_automatedParkingLayer_struct>(), {0x7000, 0x7001, 0x7002}},
        {"dynamicContentLayer", tagsOf<DT_dynamicContentLayer_struct>(), {0x7000, 0x7001, 0x7002}},
        {"egoPositionLayer", tagsOf<DT_egoPositionLayer_struct>(), {0x7000, 0x7001, 0x7002}},
        {"positioningObjectsLayer", tagsOf<DT_positioningObjectsLayer_struct>(), {0x7000, 0x7001, 0x7002}},
        {"timezoneInformation", tagsOf<DT_timezoneInformation_struct>(), {0x7000, 0x7001}},
        {"layerInfo", tagsOf<DT_layerInfo_struct>(), {0x7000, 0x7001}},
        {"referenceBaseList", tagsOf<DT_referenceBaseList_struct>(), kList},
        {"referenceBase", tagsOf<DT_referenceBase_struct>(), {0x1000, 0x1001, 0x2002}},
        {"layerInfoEntry", tagsOf<DT_layerInfoEntry_struct>(), {0x7000, 0x7001, 0x7002, 0x7003, 0x7004, 0x7005, 0x7006}},
        {"codePair", tagsOf<DT_codePair_struct>(), {0x0000, 0x1001}},
        {"enumCode", tagsOf<DT_enumCode_struct>(), {0x7000, 0x0001}},
        {"conditionGroup", tagsOf<DT_conditionGroup_struct>(), {0x7000, 0x0001, 0x7003}},
        {"condition", tagsOf<DT_condition_struct>(), {0x7000, 0x7001, 0x7002, 0x7003, 0x7004, 0x7005, 0x7006}},
        {"fourBytes", tagsOf<DT_fourBytes_struct>(), {0x0000, 0x0001, 0x0002, 0x0003}},
        {"byteList", tagsOf<DT_byteList_struct>(), kList},
        {"featureReference", tagsOf<DT_featureReference_struct>(), {0x3001, 0x0000, 0x0002}},
        {"coordinate", tagsOf<DT_coordinate_struct>(), {0x2000, 0x2001, 0x2002}},
        {"enumBox", tagsOf<EnumBox<struct AnyEnum>>(), kEnum},
        // link layers
        {"link", tagsOf<DT_link_struct>(),
         {0x0000, 0x7001, 0x7002, 0x7003, 0x7004, 0x0005, 0x7006, 0x7007, 0x7008, 0x7009, 0x000A, 0x000B, 0x700C,
          0x000D, 0x000E, 0x700F, 0x0010, 0x7011, 0x2012}},
        {"direction", tagsOf<DT_direction_struct>(), kEnum},
        {"linkItemList", tagsOf<DT_linkItemList_struct>(), kList},
        {"linkItem", tagsOf<DT_linkItem_struct>(), {0x2000, 0x2001, 0x2002, 0x2003, 0x7004, 0x0006}},
        {"attributeList", tagsOf<DT_attributeList_struct>(), kList},
        {"attribute", tagsOf<DT_attribute_struct>(), {0x2000, 0x1001, 0x7002, 0x7003}},
        {"attributeValue", tagsOf<DT_attributeValue_struct>(), {0x2000, 0x7001, 0x7002}},
        {"attributeData", tagsOf<DT_attributeData_struct>(), {0x1000, 0x2001, 0x7002, 0x7003, 0x7004}},
        {"conditionalValue", tagsOf<DT_conditionalValue_struct>(), {0x2000, 0x7001, 0x7002, 0x0003}},
        {"conditionalFlag", tagsOf<DT_conditionalFlag_struct>(), {0x0000, 0x7001, 0x7002}},
        // lane layer
        {"linkGroup", tagsOf<DT_linkGroup_struct>(), {0x7000, 0x7001, 0x7002, 0x7003, 0x7004, 0x0005}},
        {"linkRange", tagsOf<DT_linkRange_struct>(), {0x7000, 0x2001, 0x2002}},
        {"lane", tagsOf<DT_lane_struct>(),
         {0x7000, 0x7001, 0x2002, 0x7003, 0x7005, 0x7006, 0x7007, 0x7008, 0x0009, 0x700A, 0x200B}},
        {"boundaryGroup", tagsOf<DT_boundaryGroup_struct>(), {0x7001}},
        {"boundary", tagsOf<DT_boundary_struct>(), {0x7000}},
        {"boundaryElement", tagsOf<DT_boundaryElement_struct>(), {0x7000, 0x0001, 0x0002, 0x7003, 0x7004, 0x7006, 0x0007}},
        {"fractionRange", tagsOf<DT_fractionRange_struct>(), {0x2000, 0x2001}},
        {"laneGroupAssociation", tagsOf<DT_laneGroupAssociation_struct>(), {0x7000, 0x7001}},
        // timezone
        {"timezoneContent", tagsOf<DT_timezoneContent_struct>(), {0x7000, 0x7001, 0x7002, 0x0003}},
        {"timezoneEntry", tagsOf<DT_timezoneEntry_struct>(), {0x2000, 0x0001, 0x1002, 0x0003, 0x0004, 0x0005, 0x0006}},
        // dynamic content
        {"dynamicContent", tagsOf<DT_dynamicContent_struct>(), kList},
        {"dynamicContentList", tagsOf<DT_dynamicContentList_struct>(), kList},
        {"dynamicContentElement", tagsOf<DT_dynamicContentElement_struct>(), {0x7000, 0x7001, 0x7002, 0x7003}},
        {"byteListList", tagsOf<DT_byteListList_struct>(), kList},
        // positioning objects
        {"positioningObjectsElement", tagsOf<DT_positioningObjectsElement_struct>(), {0x0000, 0x7002, 0x7003}},
        {"positioningObject", tagsOf<DT_positioningObject_struct>(), {0x7000, 0x7001, 0x7002, 0x7003, 0x7004, 0x7005}},
        {"positioningObjectPart1", tagsOf<DT_positioningObjectPart1_struct>(), {0x7000, 0x7001, 0x1002, 0x7003}},
        {"positioningObjectPart2", tagsOf<DT_positioningObjectPart2_struct>(),
         {0x7000, 0x7001, 0x1002, 0x1003, 0x1004, 0x7005}},
        {"positioningObjectPart3", tagsOf<DT_positioningObjectPart3_struct>(), {0x7000, 0x7001, 0x7002, 0x7003}},
        {"positioningObjectPart4", tagsOf<DT_positioningObjectPart4_struct>(), {0x1000, 0x1001, 0x1002, 0x1003}},
        // ego position
        {"egoPosition", tagsOf<DT_egoPosition_struct>(), {0x7000, 0x0001, 0x0002, 0x7003, 0x2004}},
        {"egoPositionData", tagsOf<DT_egoPositionData_struct>(), {0x7000, 0x7002, 0x7003, 0x3005, 0x2006}},
        {"egoPositionSample0", tagsOf<DT_egoPositionSample0_struct>(), {0x7000, 0x7001, 0x2002}},
        {"egoPositionSample2", tagsOf<DT_egoPositionSample2_struct>(), {0x7000, 0x7001, 0x2002}},
        {"pointValue", tagsOf<DT_pointValue_struct>(), {0x7000, 0x2001}},
        {"referenceValue", tagsOf<DT_referenceValue_struct>(), {0x7000, 0x2001}},
        {"egoItem", tagsOf<DT_egoItem_struct>(), {0x7000, 0x7001, 0x0002, 0x2003}},
        {"referenceFlag", tagsOf<DT_referenceFlag_struct>(), {0x7000, 0x0001}},
        // automated parking
        {"parkingFeature", tagsOf<DT_parkingFeature_struct>(), {0x7000, 0x7001, 0x7002, 0x7003, 0x7004}},
        {"parkingSubFeature", tagsOf<DT_parkingSubFeature_struct>(),
         {0x7000, 0x7001, 0x7002, 0x7003, 0x7004, 0x7005, 0x7006, 0x7007, 0x0008, 0x7009, 0x700A}},
        {"parkingLinkRangeItem", tagsOf<DT_parkingLinkRangeItem_struct>(), {0x7000, 0x7001, 0x7002, 0x7003}},
        {"parkingLinkRangeDetail", tagsOf<DT_parkingLinkRangeDetail_struct>(), {0x7000, 0x7001, 0x7002}},
        {"textValue", tagsOf<DT_textValue_struct>(), {0x7000}},
        {"parkingShapeItem", tagsOf<DT_parkingShapeItem_struct>(), {0x1000, 0x7001, 0x7002}},
    };
    // Runs through all rows even after a mismatch, so that one run reports every table that
    // differs.
    for (const TableCase& c : cases) {
        // The check is non-fatal for that reason; a fatal one would end the test at the first
        // differing row. The type name is added because the two number lists alone would not tell
        // which table they belong to: many rows, such as those of the layers, have the same tags.
        EXPECT_EQ(c.actual, c.expected) << c.type;
    }
}

}  // namespace
}  // namespace xog::services::lvm2::datatypes
