/*
 * Walks the link groups of a lane layer and files each converted lane group under its link part,
 * in lists that the caller provides. `convert` starts a fresh error set and lends the target map
 * to the other methods through `m_targets`. A group is first resolved to its link part; then its
 * boundary groups, link ranges, lanes and associations are converted, in that order, and the
 * result joins the entry of the part. Ranges on further links also write back references into the
 * entries of those links. A problem that has a code sets its bit and the walk goes on, while
 * exceptions pass through to the caller.
 */
#include "hybridmap/lanes/LaneConverter.h"

#include "hybridmap/convert/Lvm2Lists.h"
#include "hybridmap/query/LinkReads.h"

#include "zel/common/units/Distance.h"

#include <cmath>
#include <stdexcept>

namespace hybridmap {

namespace {

using zel::common::units::Distance;

// Stands for source values above 2 and for absent ones; 0 to 2 pass through unchanged.
constexpr std::uint8_t kAssociationTypeOther = 3;
constexpr std::uint32_t kLastKeptAssociationType = 2;
constexpr std::int32_t kCentimetres = 1;

// The index comes from the map data, so one at or past the end gives null: with 3 bases, 2 is the
// last index accepted. The array itself is read without a test, so a caller must know that it is
// present.
const lvm2::DT_referenceBase_struct* baseAt(const lvm2::DT_referenceBaseList_struct& bases, std::size_t index)
{
    return index < bases.arrayMember->size() ? &(*bases.arrayMember)[index] : nullptr;
}

/// The length along a line of `length` centimetres at a fraction, truncated toward zero.
Distance distanceAt(float length, float fraction)
{
    // The range check has to come before the cast, because casting a float that does not fit 32
    // bits is undefined. For 1001 centimetres and a fraction of 0.5, the product 500.5 becomes
    // 500.
    const float product = std::trunc(length * fraction);
    Distance::checkRange(static_cast<double>(product), kCentimetres);
    return Distance(static_cast<std::int32_t>(product));
}

}  // namespace

void LaneConverter::setError(LaneConversionError error)
{
    const auto code = static_cast<unsigned>(error);
    // A bit from 16 up would be lost in the 16-bit set, so such a value throws instead. Code 2
    // sets the bit worth 4, and the highest code, 15, the one worth 32768.
    if (code >= kLaneConversionErrorCount) {
        throw std::out_of_range(laneConversionErrorText(error));
    }
    m_errors = static_cast<std::uint16_t>(m_errors | 1U << code);
}

std::uint64_t LaneConverter::convert(const lvm2::DT_laneLayer_struct& layer, TargetMap& targets)
{
    // Clears the codes of the previous call, so the returned set covers this layer alone.
    begin(&targets);
    if (layer.linkGroups && layer.layerInfo && hasArray(layer.layerInfo->referenceBaseList)) {
        convertLinkGroups(*layer.layerInfo->referenceBaseList, *layer.linkGroups);
    } else {
        setError(LaneConversionError::InvalidLaneLayer);
    }
    // The map is lent for this call only. With the pointer dropped, a later direct call of
    // `addLinkReference` reports `LaneDataNotAllocated` instead of using a stale map.
    m_targets = nullptr;
    return m_errors;
}

// Needs a map set through `begin`, as `m_targets` is used without a null test. Groups of the same
// link part share an entry: two groups of one part give one `LinkLaneInfo` with two lane groups.
void LaneConverter::convertLinkGroups(const lvm2::DT_referenceBaseList_struct& bases,
                                      const std::vector<lvm2::DT_linkGroup_struct>& linkGroups)
{
    const lvm2::Opt<lvm2::DT_referenceBaseList_struct> basesOpt(bases);
    for (const auto& group : linkGroups) {
        auto converted = convertLinkGroup(group, basesOpt);
        if (!converted) {
            // Comes on top of the specific code set inside: a group without a feature number
            // leaves bits 2 and 13, that is 4 + 8192 = 8196.
            setError(LaneConversionError::LaneGroupConversion);
            continue;
        }
        const DirectedRoadFeatureId& part = converted->first;
        // Looked up after the conversion, which can itself append entries to these lists through
        // `addLinkReference`. An entry made there for this part is found below and reused.
        const auto target = m_targets->find(linkIdOfPart(part));
        if (target == m_targets->end()) {
            setError(LaneConversionError::LaneDataNotAllocated);
            continue;
        }
        auto& infos = target->second->infos;
        auto entry = infos.begin();
        while (entry != infos.end() && !describesPart(*entry, part)) {
            ++entry;
        }
        if (entry != infos.end()) {
            entry->laneGroups.push_back(std::move(converted->second));
            continue;
        }
        LinkLaneInfo info;
        info.laneGroups.push_back(std::move(converted->second));
        info.direction = part.direction;
        info.domainId = part.roadFeatureId.domainId;
        info.roadFeatureId = part.roadFeatureId.roadFeatureId;
        infos.push_back(std::move(info));
    }
}

// Returns nothing while the link part cannot be determined, since the lane group could not be
// filed then. Problems that only set a code after that point leave the group in place.
std::optional<std::pair<DirectedRoadFeatureId, mwlane::LaneGroupInfo>> LaneConverter::convertLinkGroup(
    const lvm2::DT_linkGroup_struct& group, const lvm2::Opt<lvm2::DT_referenceBaseList_struct>& bases)
{
    if (!group.linkReference || !group.linkReference->referenceBaseIndex || !hasArray(bases)) {
        setError(LaneConversionError::InvalidLaneLayer);
        return std::nullopt;
    }
    const lvm2::DT_featureReference_struct& reference = *group.linkReference;
    if (!reference.featureNumber) {
        setError(LaneConversionError::IdConversion);
        return std::nullopt;
    }
    const lvm2::DT_referenceBase_struct* base = baseAt(*bases, *reference.referenceBaseIndex);
    if (base == nullptr) {
        setError(LaneConversionError::MissingMetadata);
        return std::nullopt;
    }
    const DirectedRoadFeatureId part = makeLinkPart(*base, reference.direction, linkNumberOf(*reference.featureNumber));
    if (!part.roadFeatureId.domainId.isValid()) {
        setError(LaneConversionError::IdConversion);
        return std::nullopt;
    }
    mwlane::LaneGroupInfo info;
    info.laneGroupNumber = lowNumber(*reference.featureNumber);
    if (hasArray(group.boundaryGroups)) {
        for (const auto& boundaryGroup : elementsOf(group.boundaryGroups)) {
            info.boundaryGroups.push_back(convertBoundaryGroup(boundaryGroup));
        }
    }
    // Must run before the lanes, as it sets `info.range`, which each lane takes over as its start
    // and end index. The lane group number must be set by now too, for the back references.
    convertLinkRanges(group, *bases, info.laneGroupNumber, info);
    if (hasArray(group.lanes)) {
        for (const auto& lane : elementsOf(group.lanes)) {
            auto converted = convertLane(lane, info.range);
            if (converted) {
                info.lanes.push_back(std::move(*converted));
            } else {
                // Added to the code that `convertLane` has set; the failed lane is left out and
                // the other lanes are kept.
                setError(LaneConversionError::InvalidLaneConnectivity);
            }
        }
    }
    if (hasArray(group.laneGroupAssociations)) {
        info.associations = convertAssociations(*group.laneGroupAssociations, *bases);
    }
    return std::make_pair(part, std::move(info));
}

void LaneConverter::convertLinkRanges(const lvm2::DT_linkGroup_struct& group,
                                      const lvm2::DT_referenceBaseList_struct& bases, std::uint16_t laneGroupNumber,
                                      mwlane::LaneGroupInfo& info)
{
    // Reset first, so that a group without usable ranges ends with the default range and empty
    // part lists.
    info.range = LaneIndexRange();
    info.ownLinkRanges.clear();
    info.otherLinkRanges.clear();
    if (!hasArray(group.linkRanges)) {
        return;
    }
    const auto& ranges = elementsOf(group.linkRanges);
    // A single range sets only the group's own range: both part lists stay empty and no back
    // reference is written.
    if (ranges.size() == 1) {
        const auto converted = convertLinkRange(ranges.front(), bases);
        if (converted && converted->first.roadFeatureId.domainId.isValid()) {
            info.range = converted->second;
        }
        return;
    }
    for (const auto& range : ranges) {
        const auto converted = convertLinkRange(range, bases);
        if (!converted || !converted->first.roadFeatureId.domainId.isValid()) {
            continue;
        }
        // The first range that converts becomes the group's own, whatever its position, and each
        // later one counts as another link. With ranges on links A, B and C where A fails, B is
        // the own range and C gets a back reference.
        if (info.ownLinkRanges.empty()) {
            info.ownLinkRanges.push_back(converted->first);
            info.range = converted->second;
            continue;
        }
        info.otherLinkRanges.push_back(converted->first);
        mwlane::LaneGroupLinkReference reference;
        reference.direction = converted->first.direction;
        reference.domainId = converted->first.roadFeatureId.domainId;
        reference.roadFeatureId = converted->first.roadFeatureId.roadFeatureId;
        // The reference carries the other link's part and index range, but the number of the group
        // being converted here.
        reference.laneGroupNumber = laneGroupNumber;
        reference.range = converted->second;
        addLinkReference(converted->first, reference);
    }
}

// Fails only when the link part cannot be resolved. If just the indices cannot be computed, the
// part still comes back, with a default range.
std::optional<std::pair<DirectedRoadFeatureId, LaneIndexRange>> LaneConverter::convertLinkRange(
    const lvm2::DT_linkRange_struct& range, const lvm2::DT_referenceBaseList_struct& bases)
{
    if (!range.linkReference) {
        setError(LaneConversionError::MissingLaneGroupReference);
        return std::nullopt;
    }
    const lvm2::DT_featureReference_struct& reference = *range.linkReference;
    if (!reference.featureNumber || !reference.referenceBaseIndex) {
        setError(LaneConversionError::MissingReferenceBaseIndex);
        return std::nullopt;
    }
    const lvm2::DT_referenceBase_struct* base = baseAt(bases, *reference.referenceBaseIndex);
    if (base == nullptr) {
        setError(LaneConversionError::MissingMetadata);
        return std::nullopt;
    }
    const DirectedRoadFeatureId part = makeLinkPart(*base, reference.direction, lowNumber(*reference.featureNumber));
    if (!part.roadFeatureId.domainId.isValid()) {
        setError(LaneConversionError::IdConversion);
        return std::nullopt;
    }
    return std::make_pair(part, computeLinkRangeIndices(range.startFraction, range.endFraction, linkIdOfPart(part)));
}

LaneIndexRange LaneConverter::computeLinkRangeIndices(const lvm2::Opt<float>& startFraction,
                                                      const lvm2::Opt<float>& endFraction, const GlobalLinkId& linkId)
{
    // No shape can be read without the lifetime structure, so a null one gets the same code as an
    // absent fraction.
    if (!startFraction || !endFraction || m_lifetime == nullptr) {
        setError(LaneConversionError::MissingGeoLine);
        return {};
    }
    const auto shape = getLinkShapePoints(*m_lifetime, linkId);
    // A link without shape points gives the default range and sets no code.
    if (!shape) {
        return {};
    }
    GeoLine line;
    line.reserve(shape->size());
    for (const GeoPosition& point : *shape) {
        line.append(point, Distance(0));
    }
    // Nothing in the converter catches this, so it ends the whole `convert` call, not just the
    // range.
    if (line.size() < 2) {
        throw std::invalid_argument("A link range needs a link shape of at least two points");
    }
    // Fractions become distances along the line and then point indices: on 1000 centimetres, 0.25
    // and 0.5 look up the indices at 250 and 500.
    const auto length = static_cast<float>(line.getDistance(-1).getCount());
    const std::size_t start = line.getIndexAtDistance(distanceAt(length, *startFraction));
    const std::size_t end = line.getIndexAtDistance(distanceAt(length, *endFraction));
    return {static_cast<unsigned short>(start), static_cast<unsigned short>(end)};
}

void LaneConverter::addLinkReference(const DirectedRoadFeatureId& part, const mwlane::LaneGroupLinkReference& reference)
{
    // For a null map the iterator belongs to no container and must not be compared, which is why
    // the next test checks the pointer first.
    const auto target = m_targets == nullptr ? TargetMap::iterator() : m_targets->find(linkIdOfPart(part));
    if (m_targets == nullptr || target == m_targets->end()) {
        setError(LaneConversionError::LaneDataNotAllocated);
        return;
    }
    auto& infos = target->second->infos;
    for (auto& info : infos) {
        if (describesPart(info, part)) {
            info.linkReferences.push_back(reference);
            return;
        }
    }
    // The new entry holds the reference and no lane groups yet; a later link group of the same
    // part adds its own to it.
    LinkLaneInfo info;
    info.direction = part.direction;
    info.domainId = part.roadFeatureId.domainId;
    info.roadFeatureId = part.roadFeatureId.roadFeatureId;
    info.linkReferences.push_back(reference);
    infos.push_back(std::move(info));
}

std::vector<mwlane::LaneGroupAssociationInfo> LaneConverter::convertAssociations(
    const lvm2::DT_laneGroupAssociationList_struct& associations, const lvm2::DT_referenceBaseList_struct& bases)
{
    std::vector<mwlane::LaneGroupAssociationInfo> converted;
    if (!associations.arrayMember) {
        return converted;
    }
    for (const auto& association : *associations.arrayMember) {
        if (!hasArray(association.linkGroupReferences) || elementsOf(association.linkGroupReferences).empty()) {
            setError(LaneConversionError::MissingAssociation);
            continue;
        }
        // Only the first reference of an association is evaluated. `front` relies on the test for
        // an empty list above.
        const lvm2::DT_featureReference_struct& reference = elementsOf(association.linkGroupReferences).front();
        // A missing feature number, a missing index and an index past the end all give null and
        // share one code. A base that is not null therefore also proves that the feature number
        // read below is present.
        const lvm2::DT_referenceBase_struct* base =
            reference.featureNumber && reference.referenceBaseIndex && bases.arrayMember
                ? baseAt(bases, *reference.referenceBaseIndex)
                : nullptr;
        if (base == nullptr) {
            setError(LaneConversionError::MissingReferenceBaseIndex);
            continue;
        }
        const std::uint16_t number = lowNumber(*reference.featureNumber);
        const DirectedRoadFeatureId part = makeLinkPart(*base, reference.direction, number);
        if (!part.roadFeatureId.domainId.isValid()) {
            setError(LaneConversionError::IdConversion);
            continue;
        }
        mwlane::LaneGroupAssociationInfo info;
        std::uint8_t type = kAssociationTypeOther;
        // An absent type sets a code but keeps the association, as type 3. A present value above 2
        // also becomes 3, without a code: 2 stays 2 and 7 becomes 3.
        if (!association.associationType || !association.associationType->value) {
            setError(LaneConversionError::InvalidAssociationType);
        } else if (static_cast<std::uint32_t>(*association.associationType->value) <= kLastKeptAssociationType) {
            type = static_cast<std::uint8_t>(*association.associationType->value);
        }
        info.associationType = static_cast<mwlane::LaneAssocationType>(type);
        info.laneGroupNumber = number;
        info.direction = part.direction;
        info.domainId = part.roadFeatureId.domainId;
        info.roadFeatureId = part.roadFeatureId.roadFeatureId;
        converted.push_back(std::move(info));
    }
    return converted;
}

}  // namespace hybridmap
