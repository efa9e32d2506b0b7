// Small file-system queries and the rename and remove operations.
#pragma once

#include <cstdint>
#include <string>

namespace zel::common::utils {

// True when the path exists (access with F_OK).
bool fileExists(const std::string& path);

// True when the path exists and is a directory.
bool isDirectory(const std::string& path);

// True when the path exists and is a regular file.
bool isRegularFile(const std::string& path);

// Stores the size in bytes and returns true when the path can be examined.
bool getFileSize(const char* path, std::uint64_t& size);

// Renames from to to (rename(2)); true on success.
bool renameFile(const std::string& from, const std::string& to);

// Leaves the file alone and returns false; callers treat the file as not deleted.
bool removeFile(const std::string& path);

// Asks for the file system's buffers to be written to storage; this system's files are flushed
// by their writers, so it does nothing and returns 0 (success).
int syncFileSystem();

}  // namespace zel::common::utils
