// Test hooks of the key-value storage: failing opens, saves and value getters.
#pragma once

namespace ara::per::testing {

/// The next `count` KeyValueStorage constructors throw ExceptionStorageLocationNotFound.
void failNextOpens(int count) noexcept;

/// The next SyncToStorage fails as an input/output error while writing would.
void failNextSave() noexcept;
/// The steps of a file replacement: the temporary file written and flushed, renamed over the
/// storage file, the folder flushed.
inline constexpr int kStepsPerFileReplacement = 3;
/// The process kills itself (SIGKILL, as a power cut or kill -9 would end it) when the storage
/// has taken `step` steps of file replacement from now on, counting from 1; 0 stops counting.
void killAtFileStep(int step) noexcept;
/// The next `count` calls of a KvsType getter (GetBool ... GetBinary) throw ExceptionLogicError.
void failNextGetters(int count) noexcept;

}  // namespace ara::per::testing
