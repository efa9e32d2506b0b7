// File-system queries, rename and remove on files in a scratch directory.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "zel/common/utils/FileUtils.h"

namespace zel::common::utils {
namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fileutils-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_Dir = pattern;
        m_File = m_Dir + "/data.txt";
        std::ofstream(m_File) << "12345";
    }
    void TearDown() override {
        ::unlink(m_File.c_str());
        ::unlink((m_Dir + "/renamed.txt").c_str());
        ::rmdir(m_Dir.c_str());
    }

    std::string m_Dir;
    std::string m_File;
};

TEST_F(FileUtilsTest, QueriesTellFilesFromDirectories) {
    EXPECT_TRUE(fileExists(m_File));
    EXPECT_TRUE(fileExists(m_Dir));
    EXPECT_FALSE(fileExists(m_Dir + "/missing"));
    EXPECT_TRUE(isDirectory(m_Dir));
    EXPECT_FALSE(isDirectory(m_File));
    EXPECT_FALSE(isDirectory(m_Dir + "/missing"));
    EXPECT_TRUE(isRegularFile(m_File));
    EXPECT_FALSE(isRegularFile(m_Dir));
}

TEST_F(FileUtilsTest, FileSizeOnlyForExistingPaths) {
    std::uint64_t size = 99;
    EXPECT_TRUE(getFileSize(m_File.c_str(), size));
    EXPECT_EQ(5u, size);
    size = 99;
    EXPECT_FALSE(getFileSize((m_Dir + "/missing").c_str(), size));
    EXPECT_EQ(99u, size);
}

TEST_F(FileUtilsTest, RenameMovesTheFileAndReportsTheOutcome) {
    const std::string target = m_Dir + "/renamed.txt";
    EXPECT_TRUE(renameFile(m_File, target));
    EXPECT_FALSE(fileExists(m_File));
    EXPECT_TRUE(fileExists(target));
    EXPECT_FALSE(renameFile(m_File, target)) << "the source is gone now";
}

TEST_F(FileUtilsTest, RemoveLeavesTheFileAndReportsFailure) {
    EXPECT_FALSE(removeFile(m_File));
    EXPECT_TRUE(fileExists(m_File));
}

TEST_F(FileUtilsTest, SyncSucceedsAndLeavesTheFile) {
    EXPECT_EQ(0, syncFileSystem());
    std::uint64_t size = 0;
    EXPECT_TRUE(getFileSize(m_File.c_str(), size));
    EXPECT_EQ(5u, size);
}

}  // namespace
}  // namespace zel::common::utils
