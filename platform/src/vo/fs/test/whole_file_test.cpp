// Reading a file whole within its bound: the bytes of a file that keeps to it, and a named refusal
// of one larger, of an endless device, of a folder and of a file that is not there.
#include "vo/fs/whole_file.h"
#include "vo/fs/testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

constexpr std::size_t kLimit = 100;

class Whole_file_read : public ::testing::Test {
protected:
    std::string file_of(std::size_t size) const
    {
        const std::string path = (folder / ("f" + std::to_string(size))).string();
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }

    vo::fs::testing::Scratch_folder scratch{"whole-file"};
    const std::filesystem::path& folder = scratch.path();
};

TEST_F(Whole_file_read, gives_the_bytes_of_a_file_up_to_its_bound)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kLimit}) {
        const vo::fs::Whole_file file = vo::fs::read_whole_file(file_of(size), kLimit);
        ASSERT_TRUE(file.bytes) << size << ": " << file.what;
        EXPECT_EQ(*file.bytes, std::string(size, 'x'));
        EXPECT_EQ(file.what, "");
        EXPECT_EQ(file.error, 0);
    }
}

TEST_F(Whole_file_read, reads_past_a_chunk_and_the_size_a_file_claims)
{
    const std::size_t big = 200000;  // more than one chunk of the read
    const vo::fs::Whole_file file = vo::fs::read_whole_file(file_of(big), big);
    ASSERT_TRUE(file.bytes) << file.what;
    EXPECT_EQ(file.bytes->size(), big);
    // A file of the proc file system claims no size and has bytes all the same.
    const vo::fs::Whole_file status = vo::fs::read_whole_file("/proc/self/status", 1000000);
    ASSERT_TRUE(status.bytes) << status.what;
    EXPECT_NE(status.bytes->find("SigBlk:"), std::string::npos);
}

TEST_F(Whole_file_read, refuses_what_is_not_a_file_within_its_bound_and_names_why)
{
    using Outcome = vo::fs::Whole_file::Outcome;
    struct Case {
        const char* name;
        std::string path;
        Outcome outcome;
        std::string what;
        int error;
    };
    const Case cases[] = {
        {"one byte over", file_of(kLimit + 1), Outcome::kTooLarge, "larger than 100 bytes", 0},
        {"an endless device", "/dev/zero", Outcome::kTooLarge, "larger than 100 bytes", 0},
        {"a folder", folder.string(), Outcome::kFolder, "a folder, not a file", 0},
        {"missing", (folder / "none").string(), Outcome::kFailed, "cannot be opened: No such file or directory",
         ENOENT},
        {"below a file", file_of(1) + "/x", Outcome::kFailed, "cannot be opened: Not a directory", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vo::fs::Whole_file file = vo::fs::read_whole_file(c.path, kLimit);
        EXPECT_FALSE(file.bytes);
        EXPECT_EQ(file.outcome, c.outcome);
        EXPECT_EQ(file.what, c.what);
        EXPECT_EQ(file.error, c.error);
        EXPECT_EQ(file.fault(c.path), c.path + ": " + c.what);
    }
}

TEST_F(Whole_file_read, does_not_wait_for_a_pipe_without_a_writer)
{
    const std::string path = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const vo::fs::Whole_file file = vo::fs::read_whole_file(path, kLimit);
    ASSERT_TRUE(file.bytes) << file.what;
    EXPECT_EQ(*file.bytes, "");
}

}  // namespace
