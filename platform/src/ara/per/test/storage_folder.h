// Test support: a fresh storage folder for each test, and helpers to look at its files.
#pragma once

#include "ara/per/kvs_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ara::per::test {

/// The storage that the tests open, and its file in the storage folder.
inline const std::string kName = "POS_Key_Value_Port";
inline const std::string kFile = kName + ".json";

/// Points the storage folder variable at a new empty folder for the test and removes it after.
class StorageFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// Where the test's folder is made: the temporary folder of the system.
    virtual std::string parentFolder() const;

    const std::string& folder() const { return m_folder; }
    std::string path(const std::string& file) const { return m_folder + "/" + file; }
    std::string readFile(const std::string& file) const;
    void writeFile(const std::string& file, const std::string& text) const;
    bool exists(const std::string& file) const;
    /// Names of the files in the folder, sorted.
    std::vector<std::string> files() const;

private:
    std::string m_folder;
};

/// Text of a seed file of the storage file's fuzz target (valid and damaged storage files).
std::string seedText(const std::string& name);

/// True when both hold the same kind and the same bits (any two NaNs count as the same).
bool sameValue(const KvsType& a, const KvsType& b);

/// Drops the right to pass by file access modes while alive (effective for the calling thread),
/// so that a read-only folder is read-only for root as well.
class WithoutAccessOverride {
public:
    WithoutAccessOverride();
    ~WithoutAccessOverride();
    WithoutAccessOverride(const WithoutAccessOverride&) = delete;
    WithoutAccessOverride& operator=(const WithoutAccessOverride&) = delete;

private:
    unsigned m_saved[2] = {0, 0};
};

}  // namespace ara::per::test
