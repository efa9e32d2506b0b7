// SdLaneGroup: one lane of an SD lane group: its ids, the marking elements of its two boundaries,
// its lane-count value and the map's type record.
#pragma once

#include <cstdint>
#include <vector>

#include "sdlm/lanemodel/SdLaneElement.h"
#include "zel/nav/middleware/interface/types/lane/LaneInfo.h"

using SdLaneTypeRecord = zel::nav::middleware::interface::types::lane::LaneTypeRecord;

/// True when the record's first byte is 0 or 4 (a lane that may be driven).
bool isUsableRangeType(const SdLaneTypeRecord& record);

class SdLaneGroup {
public:
    static constexpr uint16_t kFillerConnectedId = 0xFFFF;
    static constexpr uint8_t kFillerTypeCode = 4;
    static constexpr uint32_t kResetNumLanes = 5;
    static constexpr double kBuiltValue = 3.0;

    uint16_t& getId() { return m_Id; }
    uint16_t getId() const { return m_Id; }
    void setId(uint16_t id) { m_Id = id; }
    std::vector<uint16_t>& getConnectedIds() { return m_ConnectedIds; }
    const std::vector<uint16_t>& getConnectedIds() const { return m_ConnectedIds; }
    void addConnectedId(uint16_t id) { m_ConnectedIds.push_back(id); }
    uint64_t getSource() const { return m_Source; }
    void setSource(uint64_t source) { m_Source = source; }
    uint32_t getNumLanes() const { return m_NumLanes; }
    void setNumLanes(uint32_t numLanes) { m_NumLanes = numLanes; }
    SdLaneTypeRecord getRangeType() const { return m_RangeType; }
    void setRangeType(const SdLaneTypeRecord& record) { m_RangeType = record; }
    double getValue() const { return m_Value; }
    void setValue(double value) { m_Value = value; }
    std::vector<SdLaneElement> getFirstElements() const { return m_FirstElements; }
    void setFirstElements(const std::vector<SdLaneElement>& elements) { m_FirstElements = elements; }
    std::vector<SdLaneElement> getSecondElements() const { return m_SecondElements; }
    void setSecondElements(const std::vector<SdLaneElement>& elements) { m_SecondElements = elements; }

    /// Lists emptied, numLanes 0, type record first byte 4 and the rest 0, then reset.
    void init();
    /// Source 0, id 0, lists emptied, numLanes 5, value 0.
    void reset();

private:
    uint64_t m_Source = 0;
    uint16_t m_Id = 0;
    std::vector<uint16_t> m_ConnectedIds;
    std::vector<SdLaneElement> m_FirstElements;   ///< boundary with the higher index
    std::vector<SdLaneElement> m_SecondElements;  ///< boundary with the lower index
    uint32_t m_NumLanes = 0;
    SdLaneTypeRecord m_RangeType{};
    double m_Value = 0.0;
};
