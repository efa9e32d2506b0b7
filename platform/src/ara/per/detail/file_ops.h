// File operations of the storage: the storage folder, whole-file reads, crash-safe replacement.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ara::per::detail {

/// Makes the folder and its missing parents (mode 0700); true when the folder was not there.
/// Throws ExceptionStorageLocationNotFound.
bool makeFolder(const std::string& folder);

/// The largest storage file that is read or written: room for the largest controlled block the
/// application keeps (64 MiB, twice as many hex digits) with its other values.
inline constexpr std::size_t kStorageFileLimit = 160u * 1024u * 1024u;

/// The file's bytes, or nothing when it does not exist; throws ExceptionDamagedFile for a file
/// larger than kStorageFileLimit, ExceptionPhysicalStorageError when it cannot be read.
std::optional<std::string> readFileIfPresent(const std::string& path);

/// Removes the file when it exists; a failure is ignored (the file is written over later).
void removeIfPresent(const std::string& path) noexcept;

/// Replaces `path` by `text` so that a crash at any moment leaves the old or the new file (a text
/// larger than kStorageFileLimit is not written: the old file stays and
/// ExceptionPhysicalStorageError names the bound):
/// writes `tmpPath`, flushes it to the disk, renames it over `path` and flushes the folder.
/// On failure the temporary is removed and ExceptionPhysicalStorageError names the file and
/// the system's error text. `injectFailure` fails the write as an input/output error would;
/// `afterStep`, when given, is called after each of the three steps (temporary flushed, renamed,
/// folder flushed).
void replaceFile(const std::string& folder, const std::string& path, const std::string& tmpPath,
                 std::string_view text, bool injectFailure, void (*afterStep)() = nullptr);

/// Renames `path` to `path` + ".damaged-" + the UTC time (with a counter when that name is
/// taken; an existing file is never replaced) and returns the new name; throws
/// ExceptionPhysicalStorageError.
std::string moveAside(const std::string& folder, const std::string& path);

}  // namespace ara::per::detail
