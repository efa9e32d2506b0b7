// The per-thread settings text compiled into the program.
#pragma once

namespace zel::common::config {

/// key = value lines with '*' wildcards in the keys; empty in this build, so every thread keeps
/// its defaults.
extern const char* const kBuiltinConfigText;

}  // namespace zel::common::config
