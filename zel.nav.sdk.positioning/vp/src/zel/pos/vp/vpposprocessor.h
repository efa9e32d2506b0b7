// IPosProcessor: a processor that runs beside the engine after every calculation (the gyro
// processor), attached to a system through vpSysAttachGyroProcessor.
#pragma once

struct VPSystem;

class IPosProcessor {
public:
    virtual ~IPosProcessor() = default;

    /// One processing cycle over what the system has just computed; called with the object lock
    /// held. 0 or a negative engine code.
    virtual int process(VPSystem* pSystem) = 0;
    /// Clears what the processor has learned.
    virtual void reset() = 0;
    /// Installs the processor's SYSINFO functions on the system.
    virtual void registerSysInfo(VPSystem* pSystem) = 0;
};
