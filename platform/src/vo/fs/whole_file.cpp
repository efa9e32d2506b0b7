/*
 * Reads a file into memory up to a byte limit, or returns the reason it could not. The kind and
 * claimed size are checked on the open descriptor, then a loop reads chunks and applies the limit
 * again to the bytes really received. Each exit closes the descriptor through its owner.
 */
#include "vo/fs/whole_file.h"

#include "vo/fs/descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace vo::fs {

namespace {

constexpr const char* kLargerText = "larger than ";
constexpr const char* kBytesText = " bytes";
constexpr const char* kFolderText = "a folder, not a file";
constexpr const char* kNotOpenedText = "cannot be opened: ";
constexpr const char* kNotReadText = "cannot be read: ";
constexpr std::size_t kChunk = 65536;

Whole_file refused(Whole_file::Outcome outcome, std::string what, int error = 0)
{
    Whole_file file;
    file.outcome = outcome;
    file.what = std::move(what);
    file.error = error;
    return file;
}

// A folder is told apart by EISDIR and reported with error 0; other errors keep their number and
// system text.
Whole_file failed(const char* what, int error)
{
    if (error == EISDIR) {
        return refused(Whole_file::Outcome::kFolder, kFolderText);
    }
    return refused(Whole_file::Outcome::kFailed, what + std::string(std::strerror(error)), error);
}

}  // namespace

std::string larger_than(std::size_t limit) { return kLargerText + std::to_string(limit) + kBytesText; }

Whole_file read_whole_file(const std::string& path, std::size_t limit)
{
    // Not blocking in the open: a pipe without a writer is not waited for.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        return failed(kNotOpenedText, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return failed(kNotReadText, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return failed(kNotReadText, EISDIR);
    }
    // Spares reading a regular file already known to be too large. Devices and pipes are left to
    // the check in the loop.
    if (S_ISREG(status.st_mode) && static_cast<unsigned long long>(status.st_size) > limit) {
        return refused(Whole_file::Outcome::kTooLarge, larger_than(limit));
    }
    // Reads block again from here: a device or pipe gives its bytes as they come.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::string bytes;
    if (S_ISREG(status.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
    char chunk[kChunk];
    for (;;) {
        // Cannot wrap around, as `bytes` never grows beyond `limit`.
        const std::size_t left = limit - bytes.size();
        // With limit 100 and nothing read, 101 bytes are asked for: a file of 100 gives 100 and
        // passes, while /dev/zero gives 101 and is refused.
        const std::size_t wanted = left < kChunk ? left + 1 : kChunk;  // one more tells a larger file
        const ssize_t n = ::read(fd.get(), chunk, wanted);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failed(kNotReadText, errno);
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            return refused(Whole_file::Outcome::kTooLarge, larger_than(limit));
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    Whole_file file;
    file.bytes = std::move(bytes);
    return file;
}

}  // namespace vo::fs
