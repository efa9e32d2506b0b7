// Test hooks of the key-value storage: failing opens, saves and value getters.
#pragma once

namespace ara::per::testing {

/// The next `count` KeyValueStorage constructors throw ExceptionStorageLocationNotFound.
void failNextOpens(int count) noexcept;

/// The next SyncToStorage fails as an input/output error while writing would.
void failNextSave() noexcept;
/// The next `count` calls of a KvsType getter (GetBool ... GetBinary) throw ExceptionLogicError.
void failNextGetters(int count) noexcept;

}  // namespace ara::per::testing
