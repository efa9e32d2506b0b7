#include "hybridmap/writer/DatabaseWriter.h"

#include "hybridmap/convert/LinkAttributes.h"

#include "ara/log/logging.h"
#include "zel/common/errors/BaseException.h"

#include <exception>

namespace hybridmap {

namespace {

constexpr const char* kIncompleteLayerInfo = "Empty or incomplete layerInfo argument passed to write method!";
constexpr const char* kEmptyOptional = "Empty optional received from conversion to MetadataItem!";
constexpr const char* kNullFromPool = "Null pointer received from link object pool!";
constexpr const char* kCouldNotConvert = "Could not convert LVM2 to MW";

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
    LinkObject* object = makeLinkObject(*m_linkPool);
    if (object == nullptr) {
        m_log.LogError() << kNullFromPool;
        return std::nullopt;
    }
    bool converted = false;
    try {
        converted = convertLinkAttributes(link, layerInfo, bases, id, *object, intersections);
    } catch (...) {
        object->release();
        throw;
    }
    if (!converted || !id.domainId.isValid()) {
        m_log.LogError() << kCouldNotConvert;
        object->release();
        return std::nullopt;
    }
    return MetadataItem{id,     object->startIntersectionId,      object->endIntersectionId,
                        object, std::move(intersections.first), std::move(intersections.second)};
}

void DatabaseWriter::refuse(const std::string& reason)
{
    m_log.LogError() << kCouldNotConvert;
    m_log.LogError() << reason;
}

bool DatabaseWriter::writeLaneLayer(lvm2::DT_laneLayer_struct& /*layer*/, LinkGroupMap& /*linkGroups*/)
{
    // The lane conversion is not built yet: no lane layer is stored.
    return false;
}

}  // namespace hybridmap
