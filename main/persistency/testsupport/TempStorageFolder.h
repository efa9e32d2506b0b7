// Test support: the key-value storage in a fresh folder of its own while an object lives.
#pragma once

#include "ara/per/key_value_storage.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace persistency_testing {

class TempStorageFolder {
public:
    /// Below the system's temporary folder, or below `parent`.
    explicit TempStorageFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "pos-per-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a storage folder");
        }
        folder = pattern;
        ::setenv(ara::per::kStorageFolderVariable, folder.c_str(), 1);
    }
    ~TempStorageFolder()
    {
        ::unsetenv(ara::per::kStorageFolderVariable);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TempStorageFolder(const TempStorageFolder&) = delete;
    TempStorageFolder& operator=(const TempStorageFolder&) = delete;

    const std::string& path() const { return folder; }

private:
    std::string folder;
};

}  // namespace persistency_testing
