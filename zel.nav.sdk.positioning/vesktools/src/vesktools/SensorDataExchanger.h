// The raw record file of a sensor manager: records of type, time stamp, length (4 bytes each,
// machine order) and payload, written while a live run records and read back by the player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "veskcore/positioning/VeskFile.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {
class Error;
}  // namespace veskcore

namespace vesktools {

class SensorManager;

class SensorDataExchanger {
public:
    static constexpr std::size_t kHeaderBytes = 12;

    explicit SensorDataExchanger(SensorManager* pOwner) : m_pOwner(pOwner) {}
    SensorDataExchanger(const SensorDataExchanger&) = delete;
    SensorDataExchanger& operator=(const SensorDataExchanger&) = delete;
    virtual ~SensorDataExchanger() = default;

    /// Takes one record read from a raw record file.
    virtual void consumeRecord(std::uint32_t type, std::uint32_t timeStamp, std::uint32_t length,
                               const std::uint8_t* pPayload, veskcore::Error* pError) = 0;
    /// One record; a failed write closes the file and ends the recording (error 41 with the cause).
    virtual void writeRecord(std::uint32_t type, std::uint32_t timeStamp, std::uint32_t length,
                             const std::uint8_t* pPayload, veskcore::Error* pError);

    /// Creates the file for writing; error 41 with the cause when that fails.
    void open(const std::wstring& path, veskcore::Error* pError);
    void close(veskcore::Error* pError);
    bool isOpen() const { return m_bOpen; }
    SensorManager* getOwner() const { return m_pOwner; }

private:
    /// Closes and drops the file after a failed write.
    void endRecording();

    SensorManager* m_pOwner;
    std::shared_ptr<veskcore::VeskFile> m_pFile;
    bool m_bOpen = false;
};

}  // namespace vesktools
