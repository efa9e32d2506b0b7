// The positioning manager of NMEA playback: GNSS messages from the "$GPRMC" sentences of a text
// file, paced by the NMEA sensor manager's timer.
#pragma once

#include <memory>

#include "vesktools/PlaybackPositioningManager.h"

namespace vesktools {

class NMEAPositioningManager : public PlaybackPositioningManager {
public:
    /// A null tool means the engine's own positioning tool.
    explicit NMEAPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool = nullptr);
    /// Shuts the manager down.
    ~NMEAPositioningManager() override;

    /// Builds the engine and starts the sensors (running when both succeed), then the base start,
    /// which starts the sensors once more: the file is read again from its beginning.
    bool start(veskcore::Error* pError) override;

    /// The data processor's "running" once its engine is built counts only while the playback
    /// sensors run: a file that did not open keeps the playback stopped.
    void setState(veskcore::Sint32 state) override;
};

}  // namespace vesktools
