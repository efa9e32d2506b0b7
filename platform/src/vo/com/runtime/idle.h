// The waits until the communication runtime of the process has nothing left to deliver.
#pragma once

namespace vo::com::runtime {

/// Waits until neither the transport nor pool 0 of the current runtime has work queued or running
/// (and none came up while waiting). A handler that blocks keeps it waiting. Throws
/// Illegal_state_exception when no runtime exists.
void wait_until_idle();

/// Waits until the transport of the current runtime has no delivery queued or running, whatever
/// pool 0 still has queued or running: every notification sent before has been decoded, stored
/// and told to the event's subscribers, even while a blocked handler holds the pool. Throws
/// Illegal_state_exception when no runtime exists.
void wait_until_delivered();

}  // namespace vo::com::runtime
