/*
 * Converts the fields shared by all landmark kinds to and from their fixed record prefix, taking
 * each value over unchecked.
 */
#include "Landmark.h"

namespace TavinInterfaces {

Landmark::Landmark(const LandmarkPlainStruct& record)
    : m_refPos{record.refPos[0], record.refPos[1], record.refPos[2]},
      m_belief(record.belief),
      m_id(record.id),
      m_coordinateFormat(record.coordinateFormat),
      m_type(record.type)
{
    // Assigned in the body because timestamp belongs to the base class and cannot appear in the
    // initialiser list.
    timestamp = record.timestamp;
}

LandmarkPlainStruct Landmark::toLandmarkPlainStruct() const
{
    LandmarkPlainStruct record{};
    record.timestamp = getTimestamp();
    record.refPos[0] = m_refPos[0];
    record.refPos[1] = m_refPos[1];
    record.refPos[2] = m_refPos[2];
    record.belief = m_belief;
    record.id = m_id;
    record.coordinateFormat = m_coordinateFormat;
    record.type = m_type;
    return record;
}

}  // namespace TavinInterfaces
