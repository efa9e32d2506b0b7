// CameraInputData: the ring of the last 15 converted camera frames that lane matching reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zel/nav/sdk/positioning/BufferMemory.h"

namespace zel::nav::sdk::positioning {

class CameraInputData {
public:
    static constexpr std::size_t kEntries = 15;

    /// One camera lane line as lane matching receives it.
    struct CameraLane {
        uint8_t code2 = 7;
        uint8_t code1 = 5;
        uint32_t value4 = 0;
        uint32_t value5 = 0;
        uint16_t value2 = 50;
        uint8_t value6 = 255;
        uint16_t value3 = 0;
        uint16_t value1 = 0;
        uint32_t value7 = 10;
    };

    /// One converted frame.
    struct CameraData {
        uint32_t timeStamp = 0;
        std::vector<CameraLane> lanes;
    };

    CameraInputData() : m_pEntries(m_Buffer.getData()) {}
    CameraInputData(const CameraInputData& other)
        : writeIndex(other.writeIndex), oldestIndex(other.oldestIndex), fill(other.fill), flag(other.flag),
          m_Buffer(other.m_Buffer), m_pEntries(m_Buffer.getData())
    {
    }
    CameraInputData& operator=(const CameraInputData& other)
    {
        writeIndex = other.writeIndex;
        oldestIndex = other.oldestIndex;
        fill = other.fill;
        flag = other.flag;
        m_Buffer = other.m_Buffer;
        m_pEntries = m_Buffer.getData();
        return *this;
    }

    /// Entry 0 to 14 of the ring.
    CameraData& entry(std::size_t index) { return m_Buffer[index]; }
    const CameraData& entry(std::size_t index) const { return m_Buffer[index]; }
    /// The entry storage, kEntries entries.
    CameraData* entries() { return m_pEntries; }

    uint64_t writeIndex = 0;   ///< next entry written, 0 to 14
    uint64_t oldestIndex = 0;
    uint64_t fill = 0;         ///< at most 15
    uint8_t flag = 0;

private:
    BufferMemory<CameraData> m_Buffer{kEntries};
    CameraData* m_pEntries;
};

}  // namespace zel::nav::sdk::positioning
