// The sensor manager of DIL playback: its timer requests one calculation per tick, and the data
// processor plays one DIL record step before each.
#pragma once

#include "vesktools/PlaybackSensorManager.h"

namespace vesktools {

class DILSensorManager : public PlaybackSensorManager {
public:
    using DILTimer = PlaybackSensorManager::Timer;

    explicit DILSensorManager(veskcore::Sint32 periodMs);
    ~DILSensorManager() override;

    /// Enables publishing and starts the timer with the configuration's period.
    bool startSensors(veskcore::Error* pError) override;

protected:
    /// While running: one calculation request.
    void onTimer() override;
};

}  // namespace vesktools
