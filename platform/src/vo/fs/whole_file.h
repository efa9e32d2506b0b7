// Reading a file whole with a bound on its size: a file far larger than any real one of its kind,
// a device that never ends or a folder is refused with a text naming the file, before it can grow
// the process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vo::fs {

/// What a read of a whole file gave: its bytes, or why there are none.
struct Whole_file {
    enum class Outcome {
        kRead,       ///< `bytes` holds the file
        kTooLarge,   ///< more bytes than the bound
        kFolder,     ///< a folder, not a file
        kFailed,     ///< the open or a read failed with `error`
    };

    Outcome outcome = Outcome::kRead;
    std::optional<std::string> bytes;
    /// Why there are no bytes, without the file's name ("larger than 1048576 bytes", "a folder, not
    /// a file", "cannot be opened: Permission denied"); empty when the file was read.
    std::string what;
    /// The system's error number of a failed open or read (ENOENT: there is no such file).
    int error = 0;

    /// The file's name and `what`: "<path>: larger than 1048576 bytes".
    std::string fault(const std::string& path) const { return path + ": " + what; }
};

/// The bytes of the file at `path` when it holds at most `limit` of them. A folder is refused, a
/// regular file by its size before a byte is read, anything else (a device, a pipe) once it has
/// given `limit` bytes and one more.
Whole_file read_whole_file(const std::string& path, std::size_t limit);

/// The text of a refused size: "larger than <limit> bytes", for writers that keep their files
/// within the bound their readers take.
std::string larger_than(std::size_t limit);

}  // namespace vo::fs
