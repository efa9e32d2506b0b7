// The positioning manager of DIL playback: the engine is fed from a DIL record file, one record
// step before each calculation.
#pragma once

#include <memory>

#include "vesktools/PlaybackPositioningManager.h"

namespace vesktools {

class DILPositioningManager : public PlaybackPositioningManager {
public:
    /// A null tool means the engine's own positioning tool.
    explicit DILPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool = nullptr);
    /// Shuts the manager down.
    ~DILPositioningManager() override;

    /// Builds the engine and opens the configuration's DIL source (running when both succeed),
    /// then the base start.
    bool start(veskcore::Error* pError) override;
    /// The base stop, then the DIL playback is closed.
    void stop(veskcore::Error* pError) override;
};

}  // namespace vesktools
