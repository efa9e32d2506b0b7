/*
 * Checks the path and directory helpers against literal path strings and real directory trees.
 * Tests that need the disk build a small tree in a fresh temporary directory, run the helper below
 * it and compare the exact outcome. Search results are sorted before the comparison wherever
 * several matches are expected, so the order of directory traversal does not matter.
 */
#include "TempDirectory.h"

#include "zel/common/logging/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zel::common::logging {
namespace {

TEST(FileSystem, TempDirectoryFromTmpdir)
{
    testing::TempDirectory dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    EXPECT_EQ(getTempDirectory(), dir.path() + "/");
    setenv("TMPDIR", (dir.path() + "/").c_str(), 1);
    EXPECT_EQ(getTempDirectory(), dir.path() + "/");
    setenv("TMPDIR", "/nonexistent/dir", 1);
    EXPECT_EQ(getTempDirectory(), "/tmp/");
    // The environment is shared by the whole process, and std::filesystem::temp_directory_path()
    // reads TMPDIR too. Left at a missing directory, it would make the next TempDirectory fail.
    unsetenv("TMPDIR");
}

TEST(FileSystem, PathTexts)
{
    struct Case {
        const char* path;
        const char* trimmed;
    };
    // Both separator kinds are cut, and repeatedly: "a/b//" loses two characters. A lone "/"
    // becomes empty.
    const Case cases[] = {{"a/b//", "a/b"}, {"a\\", "a"}, {"/", ""}, {"a", "a"}, {"", ""}};
    for (const Case& c : cases) {
        std::string path = c.path;
        removeTrailingSeparators(path);
        EXPECT_EQ(path, c.trimmed) << c.path;
    }
    EXPECT_FALSE(isAbsolutePath(""));
    EXPECT_TRUE(isAbsolutePath("/x"));
    EXPECT_FALSE(isAbsolutePath("x/y"));
    EXPECT_EQ(pathDirectory("a\\b/c.ini"), "a\\b");
    EXPECT_EQ(pathDirectory("a\\b/c.ini", '/', true), "a\\b/");
    // Without a separator the whole text comes back, not an empty directory.
    EXPECT_EQ(pathDirectory("c.ini"), "c.ini");
    EXPECT_EQ(pathFileName("a/b\\c.ini"), "c.ini");
    EXPECT_EQ(pathFileName("c.ini"), "c.ini");
    EXPECT_FALSE(getCurrentDirectory().empty());
}

TEST(FileSystem, FindFilesMatchesNamesBelowADirectory)
{
    testing::TempDirectory dir;
    // This folder's own name matches "*.log": the file search must leave it out and still descend
    // into it to find d.log.
    std::filesystem::create_directories(dir.file("sub/deeper.log"));
    for (const char* name : {"a.log", "b.txt", "sub/c.log", "sub/deeper.log/d.log"}) {
        std::ofstream(dir.file(name)) << "x";
    }
    std::vector<std::string> found;
    EXPECT_TRUE(findFiles(dir.path(), "*.log", found, true, false));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{dir.file("a.log"), dir.file("sub/c.log"),
                                               dir.file("sub/deeper.log/d.log")}));
    found.clear();
    EXPECT_TRUE(findFiles(dir.path(), "*", found, false, true));
    EXPECT_EQ(found, (std::vector<std::string>{dir.file("sub")}));
    found.clear();
    EXPECT_FALSE(findFiles(dir.path(), "*.none", found, true, false));
    EXPECT_FALSE(findFiles(dir.file("missing"), "*", found, true, false));
}

TEST(FileSystem, FindFilesListsButDoesNotFollowSymlinkedFolders)
{
    testing::TempDirectory dir;
    std::filesystem::create_directories(dir.file("sub"));
    std::ofstream(dir.file("a.log")) << "x";
    std::ofstream(dir.file("sub/c.log")) << "x";
    std::filesystem::create_directory_symlink(dir.path(), dir.file("sub/loop"));  // back to the top
    // The link's name matches the pattern and its target holds c.log, so following it would add
    // again.log/c.log to the result.
    std::filesystem::create_directory_symlink(dir.file("sub"), dir.file("again.log"));
    std::vector<std::string> found;
    EXPECT_TRUE(findFiles(dir.path(), "*.log", found, true, false));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{dir.file("a.log"), dir.file("sub/c.log")}));
    // The links still count as folders for the folder search.
    found.clear();
    EXPECT_TRUE(findFiles(dir.path(), "*", found, true, true));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{dir.file("again.log"), dir.file("sub"), dir.file("sub/loop")}));
}

TEST(FileSystem, CreateDirectoryMakesParents)
{
    testing::TempDirectory dir;
    EXPECT_TRUE(createDirectory(dir.file("a/b/c")));
    EXPECT_TRUE(isDirectory(dir.file("a/b/c")));
    EXPECT_TRUE(createDirectory(dir.file("a/b/c")));
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_FALSE(createDirectory(dir.file("plain")));
    // "a" still contains "b/c", and a directory with content is not removed.
    EXPECT_FALSE(removeDirectory(dir.file("a")));
}

}  // namespace
}  // namespace zel::common::logging
