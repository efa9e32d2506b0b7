// The converter of lane layers into the lane lists of the stored links: link groups into lane
// groups with their lanes, boundaries, associations and link ranges, problems collected as codes.
#pragma once

#include "hybridmap/lanes/LaneConversionError.h"
#include "hybridmap/lanes/LinkPartIds.h"
#include "hybridmap/store/LinkLaneInfoList.h"
#include "hybridmap/store/MapTypes.h"

#include "zel/nav/middleware/interface/types/lane/LaneGroupInfo.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace hybridmap {

class Lifetime;

namespace mwlane = mw::lane;
using LaneIndexRange = mw::routing::extended::ValidityRange<unsigned short>;
/// The lists of one lane write, in the link database's key order.
using TargetMap = std::map<GlobalLinkId, LinkLaneInfoList*>;

/// A HOV range: its kind and the two fractions.
struct FractionRange {
    mwlane::LaneRangeType kind = mwlane::kLaneRangeNone;
    float start = 0.0f;
    float end = 0.0f;
};

/// Built with every member cleared; the application hands it the lifetime structure right after
/// building that. Used by the map-data thread's lane write only.
class LaneConverter {
public:
    LaneConverter() = default;
    LaneConverter(const LaneConverter&) = delete;
    LaneConverter& operator=(const LaneConverter&) = delete;

    void setLifetime(Lifetime* lifetime) { m_lifetime = lifetime; }
    Lifetime* lifetime() const { return m_lifetime; }

    /// Converts every link group of the layer into the lists of `targets`; the error set, 0 for
    /// none. The target map is used only during the call.
    std::uint64_t convert(const lvm2::DT_laneLayer_struct& layer, TargetMap& targets);
    void convertLinkGroups(const lvm2::DT_referenceBaseList_struct& bases,
                           const std::vector<lvm2::DT_linkGroup_struct>& linkGroups);
    std::optional<std::pair<DirectedRoadFeatureId, mwlane::LaneGroupInfo>> convertLinkGroup(
        const lvm2::DT_linkGroup_struct& group, const lvm2::Opt<lvm2::DT_referenceBaseList_struct>& bases);

    /// The group's own range and its own and other link parts; adds the back references.
    void convertLinkRanges(const lvm2::DT_linkGroup_struct& group, const lvm2::DT_referenceBaseList_struct& bases,
                           std::uint16_t laneGroupNumber, mwlane::LaneGroupInfo& info);
    std::optional<std::pair<DirectedRoadFeatureId, LaneIndexRange>> convertLinkRange(
        const lvm2::DT_linkRange_struct& range, const lvm2::DT_referenceBaseList_struct& bases);
    /// Throws the range error of `Distance` for a distance out of its range and
    /// `std::invalid_argument` for a shape of fewer than two points.
    LaneIndexRange computeLinkRangeIndices(const lvm2::Opt<float>& startFraction, const lvm2::Opt<float>& endFraction,
                                           const GlobalLinkId& linkId);
    void addLinkReference(const DirectedRoadFeatureId& part, const mwlane::LaneGroupLinkReference& reference);
    std::vector<mwlane::LaneGroupAssociationInfo> convertAssociations(
        const lvm2::DT_laneGroupAssociationList_struct& associations, const lvm2::DT_referenceBaseList_struct& bases);

    std::optional<mwlane::LaneInfo> convertLane(const lvm2::DT_lane_struct& lane, const LaneIndexRange& range);
    void convertLaneAttributes(const lvm2::DT_attributeList_struct& attributes, mwlane::LaneInfo& lane);
    FractionRange convertHovRangePoints(const std::vector<lvm2::DT_attributeValue_struct>& values);
    std::vector<mwlane::ShapePoint> convertCoordinates(const std::vector<lvm2::DT_coordinate_struct>& points);
    /// Throws `zu::com::bad_optional_access` for a boundary without its element list.
    mwlane::BoundaryGroupInfo convertBoundaryGroup(const lvm2::DT_boundaryGroup_struct& group);
    mwlane::BoundaryElementInfo convertBoundaryElement(const lvm2::DT_boundaryElement_struct& element);
    FractionRange convertFractionRange(const lvm2::Opt<float>& startFraction, const lvm2::Opt<float>& endFraction);

    /// Sets the code's bit; throws `std::out_of_range` for a value above 15.
    void setError(LaneConversionError error);
    std::uint64_t errors() const { return m_errors; }
    /// Starts a conversion over `targets` (null: none) with no codes set.
    void begin(TargetMap* targets)
    {
        m_errors = 0;
        m_targets = targets;
    }

private:
    std::uint16_t m_errors = 0;
    Lifetime* m_lifetime = nullptr;
    TargetMap* m_targets = nullptr;
};

}  // namespace hybridmap
