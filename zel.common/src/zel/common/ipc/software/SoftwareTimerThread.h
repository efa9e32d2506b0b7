// The one thread that ticks every software timer of the process, sleeping until the nearest expiry.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/common/system/Mutex.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/Thread.h"

namespace zel::common::ipc::software {

class SoftwareTimer;

/// Created with the first software timer and never destroyed. Each pass measures the time since
/// the previous pass on the 31-bit millisecond tick (wrap-safe) and hands it to every timer.
class SoftwareTimerThread final : public system::Thread {
public:
    /// The process-wide instance, started on first use.
    static SoftwareTimerThread& instance();

    /// Adds a timer to the passes.
    void add(SoftwareTimer& timer);
    /// Removes every occurrence of a timer; after the return no pass touches it.
    void remove(SoftwareTimer& timer);
    /// Makes the next pass come at once.
    void wakeUp();

    /// The tick loop; never ends.
    void run() override;

    static const char* const kThreadName;

private:
    SoftwareTimerThread();

    system::Semaphore m_wakeup{0};
    system::Mutex m_listMutex;
    std::vector<SoftwareTimer*> m_timers;
};

}  // namespace zel::common::ipc::software
