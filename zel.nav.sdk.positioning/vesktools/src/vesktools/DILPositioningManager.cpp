// DILPositioningManager: opening and closing the DIL playback around the base start and stop.
#include "vesktools/DILPositioningManager.h"

#include "veskcore/positioning/Error.h"

namespace vesktools {

DILPositioningManager::DILPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool)
    : PlaybackPositioningManager(std::move(pTool))
{
}

DILPositioningManager::~DILPositioningManager()
{
    endPlayback();
}

bool DILPositioningManager::start(veskcore::Error* pError)
{
    veskcore::PositioningTool& tool = getDataProcessor().getTool();
    veskcore::Error local;
    tool.initialize(getConfig(), &local);
    if (local.isOk()) {
        tool.openDILPlayback(&local);
    }
    if (local.isOk()) {
        setStateDirectly(kStateRunning);
    }
    return PlaybackPositioningManager::start(pError);
}

void DILPositioningManager::stop(veskcore::Error* pError)
{
    PlaybackPositioningManager::stop(pError);
    veskcore::Error closing;
    getDataProcessor().getTool().closeDILPlayback(&closing);
}

}  // namespace vesktools
