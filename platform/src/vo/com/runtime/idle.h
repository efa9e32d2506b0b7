// The wait until the communication runtime of the process has nothing left to deliver.
#pragma once

namespace vo::com::runtime {

/// Waits until neither the transport nor pool 0 of the current runtime has work queued or running
/// (and none came up while waiting). A handler that blocks keeps it waiting. Throws
/// Illegal_state_exception when no runtime exists.
void wait_until_idle();

}  // namespace vo::com::runtime
