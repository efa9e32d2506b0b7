// The positioning manager of live sensors: the base manager with its sensor manager attached.
#pragma once

#include <memory>

#include "vesktools/PositioningManager.h"

namespace vesktools {

class RealSensorPositioningManager : public PositioningManager {
public:
    /// A null tool means the engine's own positioning tool.
    explicit RealSensorPositioningManager(std::unique_ptr<veskcore::PositioningTool> pTool = nullptr);
    /// Shuts the manager down.
    ~RealSensorPositioningManager() override;

    /// Nothing: the data processor builds the engine when its thread starts.
    bool initDataProcessor(veskcore::Error* pError) override;
    /// Attaches the data processor to the sensor manager and initialises it; a sensor manager
    /// that fails is shut down and forgotten.
    bool initSensors(veskcore::Error* pError) override;
    void setState(veskcore::Sint32 state) override;
};

}  // namespace vesktools
