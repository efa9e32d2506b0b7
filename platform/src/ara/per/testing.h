// Test hooks of the key-value storage: failing opens and saves.
#pragma once

namespace ara::per::testing {

/// The next `count` KeyValueStorage constructors throw ExceptionStorageLocationNotFound.
void failNextOpens(int count) noexcept;

/// The next SyncToStorage fails as an input/output error while writing would.
void failNextSave() noexcept;

}  // namespace ara::per::testing
