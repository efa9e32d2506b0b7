// Test hooks of the runtime: a one-worker pool and a wait until the binding has nothing to do.
#pragma once

#include "vo/com/runtime/runtime_settings.h"

namespace vo::com::testing {

/// Settings with one worker in pool 0, so that handlers of different strands run one at a time.
runtime::Runtime_settings one_worker_settings();

/// Waits until neither the transport nor pool 0 of the current runtime has work queued or running
/// (and none came up while waiting). A handler that blocks keeps it waiting.
void wait_until_idle();

}  // namespace vo::com::testing
