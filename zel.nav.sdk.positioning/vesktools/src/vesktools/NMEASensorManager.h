// The sensor manager of NMEA playback: each timer tick hands the next "$GPRMC" sentence's GPS
// position, DOP and velocity messages on and requests one calculation.
#pragma once

#include "veskcore/positioning/VeskSimpleMutex.h"
#include "vesktools/NMEAFileReader.h"
#include "vesktools/PlaybackSensorManager.h"

namespace vesktools {

class NMEASensorManager : public PlaybackSensorManager {
public:
    using NMEATimer = PlaybackSensorManager::Timer;

    explicit NMEASensorManager(veskcore::Sint32 periodMs);
    ~NMEASensorManager() override;

    /// Opens the configuration's NMEA file from its beginning; false (sensors stopped) when it
    /// cannot be opened. Then publishing and the GNSS-only mode on, and the timer started.
    bool startSensors(veskcore::Error* pError) override;

protected:
    /// While running: the next sentence's three messages, or at the end of the file the completed
    /// playback (state 3 of the NMEA manager); then one calculation request.
    void onTimer() override;

private:
    /// Taken while the reader reads or opens (the timer thread and the starting thread).
    veskcore::VeskSimpleMutex m_ReaderLock;
    NMEAFileReader m_Reader;
};

}  // namespace vesktools
