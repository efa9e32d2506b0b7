// Test hooks of the runtime: a one-worker pool and the waits until the binding has nothing to do.
#pragma once

#include "vo/com/runtime/idle.h"
#include "vo/com/runtime/runtime_settings.h"

namespace vo::com::testing {

/// Settings with one worker in pool 0, so that handlers of different strands run one at a time.
runtime::Runtime_settings one_worker_settings();

/// The wait until neither the transport nor pool 0 has work queued or running.
using runtime::wait_until_idle;

/// The wait until the transport has no delivery queued or running, while pool 0 may be held.
using runtime::wait_until_delivered;

}  // namespace vo::com::testing
