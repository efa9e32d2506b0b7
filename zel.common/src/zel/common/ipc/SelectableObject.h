// The interface of descriptor-based IPC objects whose requests the arbiter's select loop drives.
#pragma once

#include "zel/common/ipc/Arbiter.h"
#include "zel/common/ipc/Request.h"

namespace zel::common::ipc {

/// Called by the arbiter on its own thread when a watched descriptor is ready. True means the
/// request is finished (and posted) and is no longer watched. A handler runs inside the arbiter's
/// wait, so it must not wait in the arbiter itself.
class SelectableObject {
public:
    virtual bool OnReadable(Arbiter& arbiter, Request& request) = 0;
    virtual bool OnWritable(Arbiter& arbiter, Request& request) = 0;

protected:
    ~SelectableObject() = default;
};

}  // namespace zel::common::ipc
