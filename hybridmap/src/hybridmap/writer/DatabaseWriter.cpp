/*
 * Turns map-data links and lane layers into pool objects and hands them to the link database. A
 * link is converted into an object from the link pool and inserted once the conversion has
 * succeeded; a lane layer first gets one list from the lane pool per link and is converted into
 * these lists. Until the database takes over, the writer owns what it drew from the pools and
 * releases it on failure. Errors in the data end in the log and in a false result, so the caller
 * can go on with the next link or layer.
 */
#include "hybridmap/writer/DatabaseWriter.h"

#include "hybridmap/convert/LinkAttributes.h"
#include "hybridmap/lanes/LaneConverter.h"

#include "ara/log/logging.h"
#include "zel/common/errors/BaseException.h"
#include "zu/com/optional.h"

#include <exception>

namespace hybridmap {

namespace {

constexpr const char* kIncompleteLayerInfo = "Empty or incomplete layerInfo argument passed to write method!";
constexpr const char* kEmptyOptional = "Empty optional received from conversion to MetadataItem!";
constexpr const char* kNullFromPool = "Null pointer received from link object pool!";
constexpr const char* kCouldNotConvert = "Could not convert LVM2 to MW";
constexpr const char* kNotEnoughMemory = "Not enough memory for object pool allocation!";

}  // namespace

DatabaseWriter::DatabaseWriter(LinkDatabase* database, LinkObjectPool* linkPool, LaneInfoPool* lanePool,
                               LaneConverter* laneConverter)
    : m_database(database),
      m_linkPool(linkPool),
      m_lanePool(lanePool),
      m_laneConverter(laneConverter),
      m_log(ara::log::CreateLogger(kContextId, kContextDescription))
{
}

std::pair<bool, std::size_t> DatabaseWriter::writeLink(const lvm2::DT_link_struct& link,
                                                       const lvm2::DT_layerInfo_struct& layerInfo)
{
    const auto& bases = layerInfo.referenceBaseList;
    // The three tests run from the outside in, so each pointer is checked before it is used. An
    // empty base list is refused as well, since the conversion gets the bases from it.
    if (!bases || !bases->arrayMember || bases->arrayMember->empty()) {
        m_log.LogError() << kIncompleteLayerInfo;
        return {false, 0};
    }
    std::optional<MetadataItem> item;
    try {
        item = convertLink(link, layerInfo, *bases->arrayMember);
    } catch (const zel::common::errors::BaseException& error) {
        // Map data that the conversion cannot take: this link is refused, the layer goes on.
        refuse(error.getMessage());
        return {false, 0};
    } catch (const std::exception& error) {
        refuse(error.what());
        return {false, 0};
    }
    // convertLink has already logged the cause, so such a link leaves two error lines, as one
    // refused by an exception does.
    if (!item) {
        m_log.LogError() << kEmptyOptional;
        return {false, 0};
    }
    return {true, m_database->insertLink(*item)};
}

std::optional<MetadataItem> DatabaseWriter::convertLink(const lvm2::DT_link_struct& link,
                                                        const lvm2::DT_layerInfo_struct& layerInfo,
                                                        const std::vector<lvm2::DT_referenceBase_struct>& bases)
{
    GlobalLinkId id;
    EndIntersections intersections;
    // The object is drawn before the conversion because the conversion writes straight into it.
    // From here on each way out must either release it once or pass it on in the item.
    LinkObject* object = makeLinkObject(*m_linkPool);
    if (object == nullptr) {
        m_log.LogError() << kNullFromPool;
        return std::nullopt;
    }
    bool converted = false;
    try {
        converted = convertLinkAttributes(link, layerInfo, bases, id, *object, intersections);
    } catch (...) {
        // Returns the object to the pool before the error goes on. The bare throw keeps the
        // exception's type, so writeLink still picks the handler that matches.
        object->release();
        throw;
    }
    // A conversion that reports success but leaves an invalid domain is refused too, as the link
    // could not be identified by such an id.
    if (!converted || !id.domainId.isValid()) {
        m_log.LogError() << kCouldNotConvert;
        object->release();
        return std::nullopt;
    }
    // The item carries the raw object pointer on to insertLink, so it is not released here.
    return MetadataItem{id,     object->startIntersectionId.get(), object->endIntersectionId.get(),
                        object, std::move(intersections.first),   std::move(intersections.second)};
}

void DatabaseWriter::refuse(const std::string& reason)
{
    m_log.LogError() << kCouldNotConvert;
    m_log.LogError() << reason;
}

namespace {

// Gives back the lists of a lane write that failed, and empties the map so that no released
// pointer stays in it.
void releaseAll(TargetMap& targets)
{
    for (auto& target : targets) {
        target.second->release();
    }
    targets.clear();
}

}  // namespace

bool DatabaseWriter::writeLaneLayer(lvm2::DT_laneLayer_struct& layer, LinkGroupMap& linkGroups)
{
    TargetMap targets;
    // Draws all lists before converting anything, so an exhausted pool ends the write with the
    // database unchanged.
    for (const auto& entry : linkGroups) {
        LinkLaneInfoList* list = makeLinkLaneInfoList(*m_lanePool);
        if (list == nullptr) {
            m_log.LogError() << kNotEnoughMemory;
            releaseAll(targets);
            return false;
        }
        // The keys come from a map and are unique, so each emplace succeeds and no list is left
        // without an owner.
        targets.emplace(entry.first, list);
    }
    std::uint64_t errors = 0;
    std::string failure;
    try {
        errors = m_laneConverter->convert(layer, targets);
    } catch (const zu::com::bad_optional_access& error) {
        // A boundary without its element list: the write of this layer is refused.
        m_laneConverter->setError(LaneConversionError::InvalidBoundaryGroup);
        errors = m_laneConverter->errors();
        failure = error.what();
    } catch (const zel::common::errors::BaseException& error) {
        m_laneConverter->setError(LaneConversionError::LaneGroupConversion);
        errors = m_laneConverter->errors();
        failure = error.getMessage();
    } catch (const std::exception& error) {
        m_laneConverter->setError(LaneConversionError::LaneGroupConversion);
        errors = m_laneConverter->errors();
        failure = error.what();
    }
    if (errors != 0) {
        // The failure text is empty unless an exception was caught; otherwise the converter's
        // error text stands alone.
        m_log.LogError() << laneConversionErrorsText(errors) + failure;
        releaseAll(targets);
        return false;
    }
    // Reached after the whole layer was converted without error, so a failed layer adds no lane
    // info at all.
    for (auto& target : targets) {
        LinkDatabase::LinkGroupKeys keys;
        const auto found = linkGroups.find(target.first);
        if (found != linkGroups.end()) {
            // The keys are moved out of the caller's map, so after a successful write its lists
            // are used up. After a failed one they are untouched.
            keys = std::move(found->second);
        }
        m_database->addLaneInfo(target.first, target.second, std::move(keys));
    }
    return true;
}

}  // namespace hybridmap
