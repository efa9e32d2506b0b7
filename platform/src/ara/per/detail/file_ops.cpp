/*
 * Carries out the file system work of the storage: making its folder, reading a file whole,
 * replacing a file and renaming a damaged one. Failed system calls become exceptions that name the
 * path and the system's error text, so errno has to be picked up before any further call can
 * change it. Replacement goes through a temporary in a fixed order of write, flush, rename and
 * folder flush. Both renaming operations flush the folder afterwards, so that the new name lasts
 * through a crash.
 */
#include "ara/per/detail/file_ops.h"

#include "ara/per/exceptions.h"

#include "vo/fs/descriptor.h"
#include "vo/fs/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ara::per::detail {

namespace {

using vo::fs::Descriptor;

// Folder and files are open to their owner only; the process's umask can take away further bits
// but add none.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr const char* kDamagedSuffix = ".damaged-";
// The time stamp in the name counts whole seconds, so copies made within one second differ only by
// their counter.
constexpr int kMaxDamagedCopiesPerSecond = 1000;

std::string errorText(int error)
{
    return std::strerror(error);
}

[[noreturn]] void throwPhysical(const std::string& path, const char* what, int error)
{
    throw ExceptionPhysicalStorageError(path + ": " + what + ": " + errorText(error));
}

// One write may take only part of the text: if 4 of 10 bytes go out, the next round starts at the
// fifth. On false, errno holds the reason.
bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // A signal arrived before anything was written; the same bytes are tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            // A write of zero bytes is no system error and leaves errno unset, so a reason is
            // supplied; trying again could loop forever.
            errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A rename changes the folder, not the file, so flushing the file alone does not preserve it.
// `path` serves only the error message.
void syncFolder(const std::string& folder, const std::string& path)
{
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        throwPhysical(path, "opening its folder", errno);
    }
    if (::fsync(dir.get()) != 0) {
        throwPhysical(path, "flushing its folder", errno);
    }
}

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

// Renames without replacing an existing target; false with errno EEXIST when it exists.
bool renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL and ENOSYS mean that the flag or the call is not supported. Other errors, EEXIST
    // among them, go back to the caller through errno.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without the flag: a hard link is never made over an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool makeFolder(const std::string& folder)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return false;
    }
    // Makes one level after another. The search starts at index 1 to pass over a leading slash:
    // "/a/b" gives "/a", then at npos the whole "/a/b".
    for (std::size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
        const std::string part = folder.substr(0, pos);
        // EEXIST is normal for parents and when another process makes the folder at the same
        // moment. It is also what a plain file of that name gives, which the check after the loop
        // catches.
        if (!part.empty() && ::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            throw ExceptionStorageLocationNotFound(folder + ": cannot be made: " + errorText(errno));
        }
        if (pos == std::string::npos) {
            break;
        }
    }
    if (::stat(folder.c_str(), &st) != 0) {
        throw ExceptionStorageLocationNotFound(folder + ": " + errorText(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        throw ExceptionStorageLocationNotFound(folder + ": not a folder");
    }
    return true;
}

std::optional<std::string> readFileIfPresent(const std::string& path)
{
    vo::fs::Whole_file file = vo::fs::read_whole_file(path, kStorageFileLimit);
    // Without the move, returning a member would copy the whole text.
    if (file.bytes) {
        return std::move(file.bytes);
    }
    // A missing file is an ordinary result, which loadValues answers by turning to the initial
    // data.
    if (file.outcome == vo::fs::Whole_file::Outcome::kFailed && file.error == ENOENT) {
        return std::nullopt;
    }
    if (file.outcome == vo::fs::Whole_file::Outcome::kTooLarge) {
        throw ExceptionDamagedFile(file.fault(path));  // kept aside as a damaged file is
    }
    throw ExceptionPhysicalStorageError(file.fault(path));
}

void removeIfPresent(const std::string& path) noexcept
{
    ::unlink(path.c_str());
}

void replaceFile(const std::string& folder, const std::string& path, const std::string& tmpPath,
                 std::string_view text, bool injectFailure, void (*afterStep)())
{
    // Checked before anything is opened, so the old file and the temporary stay untouched.
    if (text.size() > kStorageFileLimit) {
        throw ExceptionPhysicalStorageError(path + ": not written, " + vo::fs::larger_than(kStorageFileLimit));
    }
    const auto stepDone = [afterStep] {
        if (afterStep != nullptr) {
            afterStep();
        }
    };
    // O_TRUNC discards what an interrupted save left behind. Two calls with one temporary path
    // must not overlap; SyncToStorage ensures this within a storage by its save lock.
    Descriptor fd(::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
    if (fd.get() < 0) {
        throwPhysical(path, "creating the temporary file", errno);
    }
    // Takes the error as an argument, because closing and unlinking may change errno before the
    // message is built.
    const auto failWith = [&](const char* what, int error) {
        fd.close();
        ::unlink(tmpPath.c_str());
        throwPhysical(path, what, error);
    };
    if (!writeAll(fd.get(), text)) {
        failWith("writing the temporary file", errno);
    }
    if (injectFailure) {
        failWith("writing the temporary file", EIO);
    }
    // Must come before the rename: otherwise a crash could leave the final name on a file whose
    // content never reached the disk.
    if (::fsync(fd.get()) != 0) {
        failWith("flushing the temporary file", errno);
    }
    if (fd.close() != 0) {
        const int error = errno;
        ::unlink(tmpPath.c_str());
        throwPhysical(path, "closing the temporary file", error);
    }
    stepDone();
    if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tmpPath.c_str());
        throwPhysical(path, "renaming the temporary file", error);
    }
    stepDone();
    // If this throws, the rename has already happened and `path` holds the new text.
    syncFolder(folder, path);
    stepDone();
}

std::string moveAside(const std::string& folder, const std::string& path)
{
    const std::string base = path + kDamagedSuffix + utcStamp();
    for (int n = 0; n < kMaxDamagedCopiesPerSecond; ++n) {
        // Tries the plain stamped name first, then the same with -1, -2 and so on up to -999.
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        if (renameNoReplace(path, target)) {
            syncFolder(folder, target);
            return target;
        }
        // Only a taken name is worth another try.
        if (errno != EEXIST) {
            throwPhysical(path, "moving the damaged file aside", errno);
        }
    }
    // Reached when all 1000 names are taken.
    throwPhysical(path, "moving the damaged file aside", EEXIST);
}

}  // namespace ara::per::detail
