/*
 * Answers questions about paths and folders with POSIX calls and string work, reporting failures
 * as false or an empty text. Both '/' and '\' split a path, yet only a leading '/' makes it
 * absolute. findFiles and createDirectory recurse in opposite directions: the first descends into
 * subfolders, the second climbs to the parent before making the folder.
 */
#include "zel/common/logging/FileSystem.h"

#include "zel/common/utils/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::common::logging {

namespace {
const char* const kTempVariable = "TMPDIR";
const char* const kDefaultTempDirectory = "/tmp";
const char* const kSeparators = "/\\";
const mode_t kDirectoryMode = 0755;

std::size_t lastSeparator(const std::string& path)
{
    return path.find_last_of(kSeparators);
}

bool isDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

bool opensAsDirectory(const std::string& path)
{
    // Opening follows symbolic links, so a link to a folder passes as a folder here;
    // isSymbolicLink tells the two apart.
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return false;
    }
    ::closedir(dir);
    return true;
}

bool isSymbolicLink(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}
}  // namespace

bool isDirectory(const std::string& path)
{
    return utils::isDirectory(path);
}

std::string getCurrentDirectory()
{
    // Given a null buffer, getcwd allocates one of fitting size, which must be released with free.
    char* buffer = ::getcwd(nullptr, 0);
    if (buffer == nullptr) {
        return std::string();
    }
    std::string directory(buffer);
    std::free(buffer);
    return directory;
}

std::string getTempDirectory()
{
    if (const char* value = std::getenv(kTempVariable)) {
        std::string directory(value);
        if (isDirectory(directory)) {
            if (directory.empty() || directory.back() != '/') {
                directory += '/';
            }
            return directory;
        }
    }
    if (isDirectory(kDefaultTempDirectory)) {
        return std::string(kDefaultTempDirectory) + '/';
    }
    return std::string();
}

void removeTrailingSeparators(std::string& path)
{
    // "a/b//" becomes "a/b"; a path of separators alone, such as "/", becomes empty.
    const std::size_t last = path.find_last_not_of(kSeparators);
    path.erase(last == std::string::npos ? 0 : last + 1);
}

bool isAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string pathDirectory(const std::string& path, char separator, bool appendSeparator)
{
    const std::size_t last = lastSeparator(path);
    // "/x" gives an empty directory, and "a/b/" gives "a/b".
    std::string directory = last == std::string::npos ? path : path.substr(0, last);
    if (appendSeparator) {
        directory += separator;
    }
    return directory;
}

std::string pathFileName(const std::string& path)
{
    const std::size_t last = lastSeparator(path);
    return last == std::string::npos ? path : path.substr(last + 1);
}

bool findFiles(const std::string& directory, const std::string& pattern, std::vector<std::string>& result,
               bool recursive, bool directories)
{
    const std::size_t before = result.size();
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name(entry->d_name);
        const std::string full = directory + "/" + name;
        // Only the entry's own name is matched, and FNM_NOESCAPE makes a backslash in the pattern
        // an ordinary character.
        const bool matches = ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE) == 0;
        if (opensAsDirectory(full)) {
            // Skipped before the descent, since "." and ".." would lead back into the same folders
            // without end.
            if (isDotEntry(name)) {
                continue;
            }
            if (directories && matches) {
                result.push_back(full);
            }
            // A linked folder is listed but not searched: a link back up would never end.
            if (recursive && !isSymbolicLink(full)) {
                // Folders are searched whether or not their own name matches. The result can be
                // ignored because hits land in the shared list, whose growth is checked at the
                // end.
                findFiles(full, pattern, result, true, directories);
            }
        } else if (!directories && matches) {
            result.push_back(full);
        }
    }
    ::closedir(dir);
    return result.size() > before;
}

bool createDirectory(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    if (isDirectory(path)) {
        return true;
    }
    const std::string parent = pathDirectory(path);
    if (parent != path && !parent.empty()) {
        // A failure here shows up in the mkdir below, which then has no parent to work in.
        createDirectory(parent);
    }
    // EEXIST is a success when a folder is there: another process may have made it meanwhile, or,
    // for "a/b/", the call for the parent has already made "a/b".
    return ::mkdir(path.c_str(), kDirectoryMode) == 0 || (errno == EEXIST && isDirectory(path));
}

bool removeDirectory(const std::string&)
{
    return false;
}

}  // namespace zel::common::logging
