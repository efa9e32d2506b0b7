/*
 * Packs a BasicLink into plain counts and compact ids and rebuilds it on demand. The constructor
 * fills the compact members in either case and keeps a full copy as well when `hasDefaultRest`
 * finds a value they cannot carry. `get` prefers that copy, while `linkId` works for both forms.
 */
#include "hybridmap/store/StoredBasicLink.h"

namespace hybridmap {

bool hasDefaultRest(const BasicLink& link)
{
    static const BasicLink kDefault;
    // Each BasicLink member must be either compared here or held in compact form; one that is
    // neither would silently come back as its default.
    return link.areaDomainId == kDefault.areaDomainId && link.areaId == kDefault.areaId &&
           link.timeZoneDomainId == kDefault.timeZoneDomainId && link.timeZoneId == kDefault.timeZoneId &&
           link.auxByte1 == kDefault.auxByte1 && link.auxByte2 == kDefault.auxByte2 &&
           link.auxByte3 == kDefault.auxByte3 && link.auxWord == kDefault.auxWord &&
           link.auxValues == kDefault.auxValues;
}

StoredBasicLink::StoredBasicLink(const BasicLink& link)
    : m_attributeFlags(link.attributeFlags),
      m_startAngle(link.startAngle.getCount()),
      m_endAngle(link.endAngle.getCount()),
      m_length(link.length.getCount()),
      m_linkTypeCode(link.linkTypeCode),
      m_linkId(link.linkId),
      m_startIntersectionId(link.startIntersectionId),
      m_endIntersectionId(link.endIntersectionId),
      m_linkClass(link.linkClass),
      m_auxByte0(link.auxByte0)
{
    if (!hasDefaultRest(link)) {
        m_whole = std::make_unique<BasicLink>(link);
    }
}

StoredBasicLink::~StoredBasicLink() = default;

BasicLink StoredBasicLink::get() const
{
    if (m_whole) {
        return *m_whole;
    }
    // Starts from the defaults because the members not assigned below were found equal to them on
    // construction.
    BasicLink link;
    m_linkId.copyTo(link.linkId);
    m_startIntersectionId.copyTo(link.startIntersectionId);
    m_endIntersectionId.copyTo(link.endIntersectionId);
    link.startAngle = zel::common::units::Angle(m_startAngle);
    link.endAngle = zel::common::units::Angle(m_endAngle);
    link.length = zel::common::units::Distance(m_length);
    link.auxByte0 = m_auxByte0;
    link.attributeFlags = m_attributeFlags;
    link.linkTypeCode = m_linkTypeCode;
    link.linkClass = m_linkClass;
    return link;
}

}  // namespace hybridmap
