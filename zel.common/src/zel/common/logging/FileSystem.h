// File-system helpers of the logging framework: directory tests, path splitting and file search.
#pragma once

#include <string>
#include <vector>

namespace zel::common::logging {

/// True when the path exists and is a directory.
bool isDirectory(const std::string& path);
/// The working directory, empty when it cannot be read.
std::string getCurrentDirectory();
/// TMPDIR when it names a directory, else "/tmp/" when that exists, else empty; ends with '/'.
std::string getTempDirectory();
/// Removes every trailing '/' and '\'.
void removeTrailingSeparators(std::string& path);
/// True when the path starts with '/'.
bool isAbsolutePath(const std::string& path);
/// The part before the last '/' or '\' (the whole path without one), optionally with `separator` added.
std::string pathDirectory(const std::string& path, char separator = '/', bool appendSeparator = false);
/// The part after the last '/' or '\' (the whole path without one).
std::string pathFileName(const std::string& path);
/// Appends the paths below `directory` whose names match the shell pattern; true when any was found.
/// A recursive search does not enter symbolic links to folders.
bool findFiles(const std::string& directory, const std::string& pattern, std::vector<std::string>& result,
               bool recursive, bool directories);
/// Creates the directory and its missing parents; true when it exists afterwards.
bool createDirectory(const std::string& path);
/// Does nothing and reports failure.
bool removeDirectory(const std::string& path);

}  // namespace zel::common::logging
