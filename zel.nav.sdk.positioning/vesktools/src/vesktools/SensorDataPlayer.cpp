// SensorDataPlayer: reading the raw record file record by record, pacing by the time stamps and
// handing each record on.
#include "vesktools/SensorDataPlayer.h"

#include <algorithm>
#include <vector>

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/ThreadPort.h"
#include "veskcore/positioning/VeskFile.h"
#include "vesktools/SensorDataExchanger.h"
#include "vesktools/SensorManager.h"

namespace vesktools {

using veskcore::Error;
using veskcore::Sint32;
using veskcore::Sint64;
using veskcore::VeskFile;
using zel::common::logging::LogLevel;

namespace {

constexpr const char* kNoExchanger = "SensorDataPlayer: the sensor manager has no sensor-data exchanger";
constexpr Sint32 kJoinMs = 5000;

/// One 4-byte field of a record header, in the machine's byte order.
bool readField(VeskFile& file, std::uint32_t& value, Error& error)
{
    file.readFully(reinterpret_cast<veskcore::Uint8*>(&value), sizeof value, &error);
    return error.isOk();
}

}  // namespace

SensorDataPlayer::SensorDataPlayer(SensorManager* pSensorManager, const std::wstring& fileName)
    : veskcore::Thread(kThreadName, nullptr), m_pSensorManager(pSensorManager), m_FileName(fileName)
{
}

SensorDataPlayer::~SensorDataPlayer()
{
    // run uses the sensor manager until it returns, so the pointer is cleared only after the stop
    // request and the join.
    requestStop();
    (void)join(kJoinMs, nullptr);
    m_pSensorManager = nullptr;
}

void SensorDataPlayer::pause(Sint32 ms)
{
    // Sleeping in slices lets a stop request end a long gap after one slice at most. The last
    // slice is shortened, so the total does not exceed the requested time.
    for (Sint32 left = ms; left > 0 && !isStopRequested(); left -= kPauseSliceMs) {
        veskcore::ThreadPort::sleep(std::min(left, kPauseSliceMs), nullptr);
    }
}

void SensorDataPlayer::reportState(Sint32 state)
{
    m_pSensorManager->setPlaybackState(state);
}

void SensorDataPlayer::finish(VeskFile& file, Sint32 state)
{
    // The file is closed before the state is reported, so the end state is not seen while the file
    // is still open. An error from closing does not change that state.
    Error ignored;
    file.close(&ignored);
    reportState(state);
}

void SensorDataPlayer::run()
{
    if (m_pSensorManager == nullptr) {
        return;
    }
    // Reported before the checks, so a missing exchanger or an unreadable file shows as playing,
    // then failed.
    reportState(kPlaybackPlaying);
    SensorDataExchanger* pExchanger = m_pSensorManager->getSensorDataExchanger();
    if (pExchanger == nullptr) {
        ZEL_LOG(m_Logger, LogLevel::Error, kNoExchanger);
        reportState(kPlaybackFailed);
        return;
    }
    VeskFile file(m_FileName);
    Error openError;
    file.open(VeskFile::kModePlain, VeskFile::kRead, &openError);
    if (!file.isOpen()) {
        reportState(kPlaybackFailed);
        return;
    }
    std::uint32_t previousTimeStamp = 0;
    bool first = true;
    for (;;) {
        // A new error object for each pass, so a failure reported for one record cannot affect the
        // next.
        Error error;
        const Sint64 available = file.bytesAvailable(&error);
        if (!error.isOk()) {
            finish(file, kPlaybackFailed);
            return;
        }
        // A stop request and the regular end of the file both count as finished; failed is kept
        // for errors.
        if (isStopRequested() || available <= 0) {
            finish(file, kPlaybackFinished);
            return;
        }
        // A header cut short is the end of a recording that stopped mid-record.
        if (available < static_cast<Sint64>(SensorDataExchanger::kHeaderBytes)) {
            finish(file, kPlaybackFinished);
            return;
        }
        std::uint32_t type = 0;
        std::uint32_t timeStamp = 0;
        std::uint32_t lengthField = 0;
        // At least 12 bytes were available, so a failure here is a read error and not the end of
        // the file.
        if (!readField(file, type, error) || !readField(file, timeStamp, error) ||
            !readField(file, lengthField, error)) {
            finish(file, kPlaybackFailed);
            return;
        }
        // Read as signed, a length such as 0xFFFFFFFF becomes -1 and is caught by the check for
        // less than 1.
        const Sint32 length = static_cast<Sint32>(lengthField);
        const Sint64 left = file.bytesAvailable(&error);
        if (!error.isOk()) {
            finish(file, kPlaybackFailed);
            return;
        }
        // Checked against the bytes left, so a corrupt length cannot allocate beyond the file.
        if (length < 1 || length > left) {
            finish(file, kPlaybackFinished);
            return;
        }
        std::vector<veskcore::Uint8> payload(static_cast<std::size_t>(length));
        file.readFully(payload.data(), static_cast<veskcore::Uint32>(length), &error);
        if (!error.isOk()) {
            finish(file, kPlaybackFailed);
            return;
        }
        // The unsigned difference survives a wrap of the time stamp: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms. A step back from 1000 to 900 gives -100, and the record is handed on
        // without a wait.
        const Sint32 wait = static_cast<Sint32>(timeStamp - previousTimeStamp);
        // The first record has no predecessor; without this check its whole time stamp would be
        // waited for.
        if (!first && wait > 0) {
            pause(wait);
            // After a stop during the wait, the record already read is not handed on.
            if (isStopRequested()) {
                finish(file, kPlaybackFinished);
                return;
            }
        }
        // The payload buffer lives only for this pass, so the exchanger must copy what it keeps.
        // An error it reports is not examined here, and playback goes on with the next record.
        pExchanger->consumeRecord(type, timeStamp, lengthField, payload.data(), &error);
        previousTimeStamp = timeStamp;
        first = false;
    }
}

}  // namespace vesktools
