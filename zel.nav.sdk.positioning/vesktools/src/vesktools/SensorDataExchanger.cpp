// SensorDataExchanger: opening, closing and writing the raw record file.
#include "vesktools/SensorDataExchanger.h"

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/PositioningErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"

namespace vesktools {

namespace {

constexpr veskcore::ReportSite kOpenFailed{41, 96};
constexpr veskcore::ReportSite kCloseFailed{41, 121};
constexpr veskcore::ReportSite kWriteFailed{41, 152};

}  // namespace

void SensorDataExchanger::open(const std::wstring& path, veskcore::Error* pError)
{
    // A second open is ignored without an error, and the recording goes on in the first file.
    if (m_pFile != nullptr || m_bOpen) {
        return;
    }
    auto file = std::make_shared<veskcore::VeskFile>(path);
    veskcore::Error fileError;
    file->open(veskcore::VeskFile::kModeTruncate, veskcore::VeskFile::kWrite, &fileError);
    if (!fileError.isOk()) {
        veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, kOpenFailed, 0, &fileError);
        return;
    }
    // The members are set only after a successful open, so a failure leaves the object closed and
    // open can be tried again.
    m_pFile = std::move(file);
    m_bOpen = true;
}

void SensorDataExchanger::close(veskcore::Error* pError)
{
    if (m_pFile == nullptr || !m_bOpen) {
        return;
    }
    veskcore::Error fileError;
    m_pFile->close(&fileError);
    // The state is cleared before the error is looked at, so a failed close also counts as closed.
    m_bOpen = false;
    m_pFile.reset();
    if (!fileError.isOk()) {
        veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, kCloseFailed, 0, &fileError);
    }
}

void SensorDataExchanger::writeRecord(std::uint32_t type, std::uint32_t timeStamp, std::uint32_t length,
                                      const std::uint8_t* pPayload, veskcore::Error* pError)
{
    // Without an open file the record is dropped without an error, so callers need not check
    // whether a recording runs.
    if (!m_bOpen || m_pFile == nullptr || !m_pFile->isOpen()) {
        return;
    }
    if (length > 0 && pPayload == nullptr) {
        // A length without bytes would tear the record: nothing of it is written.
        veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, kWriteFailed);
        return;
    }
    // Three 4-byte fields make the 12 header bytes the player expects; a record with 8 payload
    // bytes takes 20 bytes in the file.
    const std::uint32_t header[] = {type, timeStamp, length};
    veskcore::Error fileError;
    m_pFile->writeFully(header, sizeof header, &fileError);
    if (fileError.isOk() && length > 0) {
        m_pFile->writeFully(pPayload, length, &fileError);
    }
    if (!fileError.isOk()) {
        // After a partial write the record boundaries are lost, so nothing more may follow; later
        // calls return at the first check.
        endRecording();
        veskcore::reportAt<veskcore::PositioningErrorInfo>(pError, kWriteFailed, 0, &fileError);
    }
}

void SensorDataExchanger::endRecording()
{
    // A separate error object keeps a failing close from replacing the cause of the failed write.
    veskcore::Error ignored;
    m_pFile->close(&ignored);
    m_pFile.reset();
    m_bOpen = false;
}

}  // namespace vesktools
