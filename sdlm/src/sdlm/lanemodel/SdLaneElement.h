// SdLaneElement: one piece of boundary marking of an SD lane, with its stretch and the map's range record.
#pragma once

#include <cstdint>

#include "sdlm/lanemodel/SdLaneRange.h"
#include "zel/common/units/Distance.h"
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"
#include "zel/nav/middleware/interface/types/lane/BoundaryInfo.h"

/// The map's range record of a boundary element: kind first, the two bounds in the second half.
struct SdLaneRangeRecord {
    uint8_t kind = 0;
    uint8_t spare[7] = {};
    float start = 0.0f;
    float end = 0.0f;
};
static_assert(sizeof(SdLaneRangeRecord) == 16, "the range record is 16 bytes");

class SdLaneElement {
public:
    static constexpr uint8_t kDefaultType = 25;
    static constexpr uint8_t kFillerType = 3;

    uint8_t& getType() { return m_Type; }
    uint8_t getType() const { return m_Type; }
    void setType(uint8_t type) { m_Type = type; }
    zel::nav::middleware::interface::types::GeoPosition& getStartPosition() { return m_StartPosition; }
    const zel::nav::middleware::interface::types::GeoPosition& getStartPosition() const { return m_StartPosition; }
    const zel::nav::middleware::interface::types::GeoPosition& getEndPosition() const { return m_EndPosition; }
    const zel::common::units::Distance& getStartDistance() const { return m_StartDistance; }
    const zel::common::units::Distance& getEndDistance() const { return m_EndDistance; }
    const zel::common::units::Distance& getLength() const { return m_Length; }
    uint8_t getRangeKind() const { return m_RangeKind; }
    SdLaneRangeRecord& getRangeRecord() { return m_RangeRecord; }
    const SdLaneRangeRecord& getRangeRecord() const { return m_RangeRecord; }
    void setRangeRecord(const SdLaneRangeRecord& record) { m_RangeRecord = record; }
    uint8_t getCodeA() const { return m_CodeA; }
    void setCodeA(uint8_t code) { m_CodeA = code; }
    uint8_t getCodeB() const { return m_CodeB; }
    void setCodeB(uint8_t code) { m_CodeB = code; }

    /// Start and end position, the three distances, and the low byte of the first index as range kind.
    void setGeometry(const SdLaneRange& range);

private:
    uint8_t m_Type = kDefaultType;
    zel::nav::middleware::interface::types::GeoPosition m_StartPosition;
    zel::nav::middleware::interface::types::GeoPosition m_EndPosition;
    zel::common::units::Distance m_StartDistance;
    zel::common::units::Distance m_EndDistance;
    zel::common::units::Distance m_Length;
    uint8_t m_RangeKind = 0;
    SdLaneRangeRecord m_RangeRecord;
    uint8_t m_CodeA = 0;
    uint8_t m_CodeB = 0;
};

/// A default element with the range's geometry and the entry's type, codes and range record.
SdLaneElement makeSdLaneElement(const zel::nav::middleware::interface::types::lane::BoundaryElementInfo& entry,
                                const SdLaneRange& range);
