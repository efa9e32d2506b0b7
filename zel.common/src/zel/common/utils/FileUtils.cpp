// File-system queries over access(2), stat(2) and rename(2).
#include "zel/common/utils/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace zel::common::utils {

namespace {
// Answers questions about paths through system calls, reporting failure as false without the
// reason. The type queries share this helper, and since stat follows symbolic links, a link to a
// directory counts as a directory and a dangling link as neither type.
bool statMode(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    mode = info.st_mode;
    return true;
}
}  // namespace

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool isDirectory(const std::string& path) {
    mode_t mode = 0;
    return statMode(path, mode) && S_ISDIR(mode);
}

bool isRegularFile(const std::string& path) {
    mode_t mode = 0;
    return statMode(path, mode) && S_ISREG(mode);
}

// A null path gives false, and size is left untouched on failure.
bool getFileSize(const char* path, std::uint64_t& size) {
    struct stat info {};
    if (path == nullptr || ::stat(path, &info) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// An existing target file is replaced; a target on another file system makes the call fail.
bool renameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& /*path*/) { return false; }

int syncFileSystem() { return 0; }

}  // namespace zel::common::utils
