// NMEASensorManager: opening the NMEA file at each start and feeding one sentence per tick.
#include "vesktools/NMEASensorManager.h"

#include "veskcore/positioning/PositioningConfig.h"
#include "vesktools/DataProcessor.h"
#include "vesktools/IDataProcessor.h"

namespace vesktools {

using veskcore::VeskSimpleMutexLocker;

NMEASensorManager::NMEASensorManager(veskcore::Sint32 periodMs) : PlaybackSensorManager(periodMs) {}

NMEASensorManager::~NMEASensorManager()
{
    endPlayback();
    // The timer thread reads the reader: it ends before the reader goes.
    stopSensors(nullptr);
}

bool NMEASensorManager::startSensors(veskcore::Error* pError)
{
    if (getTimer() == nullptr || getConfig() == nullptr) {
        return false;
    }
    {
        VeskSimpleMutexLocker lock(m_ReaderLock);
        if (!m_Reader.open(getConfig()->getDILSourceFile())) {
            return false;
        }
    }
    if (DataProcessor* pProcessor = getFullDataProcessor()) {
        pProcessor->setPublishingEnabled(true);
        pProcessor->setGpsOnlyMode(true);
    }
    startTimer(pError);
    return true;
}

void NMEASensorManager::onTimer()
{
    if (!isRunning()) {
        return;
    }
    GPSPositionMsg position;
    GPSDOPMsg dop;
    GPSVelocityMsg velocity;
    bool delivered = false;
    {
        VeskSimpleMutexLocker lock(m_ReaderLock);
        delivered = m_Reader.readNextSentence();
        if (delivered) {
            position = m_Reader.getPositionMessage();
            dop = m_Reader.getDOPMessage();
            velocity = m_Reader.getVelocityMessage();
        }
    }
    // Without the reader lock: the end of the file can restart the playback on this thread,
    // which opens the file again.
    if (delivered) {
        handleMessage(&position);
        handleMessage(&dop);
        handleMessage(&velocity);
    } else {
        forwardState(kStatePlaybackCompleted, veskcore::kModePlaybackNMEA);
    }
    if (IDataProcessor* pProcessor = getDataProcessor()) {
        pProcessor->triggerPositionCalculation();
    }
}

}  // namespace vesktools
