// The in-process byte stream: a writer object and a reader object over a 4096-byte ring.
#pragma once

#include <utility>

namespace zel::common::ipc {
class Object;
}

namespace zel::common::ipc::software {

/// {writer, reader} over a new channel, each with one reference.
std::pair<Object*, Object*> createSoftwarePipe();

}  // namespace zel::common::ipc::software
