/*
 * Checks the life of shared memory areas and named semaphores in /dev/shm: creation with access
 * for the owner alone, refusal of a taken name, use by a second side, and removal. The files are
 * looked at directly with stat, so these checks do not depend on the classes under test. A name
 * passed to the classes starts with a slash, which the file name lacks, hence the substr(1) in the
 * tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "zel/common/ipc/remote/ShmResources.h"

using namespace zel::common::ipc::posix;

namespace {

// The process id keeps test runs at the same time apart, and the tag keeps the tests of one run
// apart.
std::string uniqueName(const char* tag) { return "/zelrm" + std::to_string(::getpid()) + tag; }

bool shmExists(const std::string& devShmName) {
    struct stat st{};
    return ::stat(("/dev/shm/" + devShmName).c_str(), &st) == 0;
}

unsigned modeOf(const std::string& devShmName) {
    // The struct starts zeroed, so a missing file gives mode 0 and not leftover stack contents.
    struct stat st{};
    ::stat(("/dev/shm/" + devShmName).c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(SharedArea, CreatedPrivateExclusiveAndRemovedOnClose) {
    const std::string name = uniqueName("S");
    {
        SharedArea area;
        ASSERT_EQ(area.create(name, 4096), SharedArea::Failure::None);
        EXPECT_EQ(area.size(), 4096u);
        EXPECT_EQ(modeOf(name.substr(1)), 0600u);

        SharedArea second;
        EXPECT_EQ(second.create(name, 4096), SharedArea::Failure::Open);  // exists already

        SharedArea peer;
        ASSERT_EQ(peer.open(name), SharedArea::Failure::None);
        EXPECT_EQ(peer.size(), 4096u);
        static_cast<char*>(area.data())[100] = 'q';
        EXPECT_EQ(static_cast<char*>(peer.data())[100], 'q');
        peer.close();
        EXPECT_TRUE(shmExists(name.substr(1)));  // only the creator removes it
    }
    EXPECT_FALSE(shmExists(name.substr(1)));
    SharedArea gone;
    EXPECT_EQ(gone.open(name), SharedArea::Failure::Open);
}

TEST(SharedArea, OnlyAnAbandonedObjectIsRemoved) {
    const std::string name = uniqueName("A");
    {
        SharedArea creator;
        ASSERT_EQ(creator.create(name, 4096), SharedArea::Failure::None);
        EXPECT_FALSE(SharedArea::removeAbandoned(name));  // its creator is alive
    }
    // Left behind: made without a SharedArea, as by a process that died.
    int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(SharedArea::removeAbandoned(name));  // no size yet: a creator may be setting it up
    fd = ::shm_open(name.c_str(), O_RDWR, 0);
    // From here on the missing size no longer protects the object; the opener below does, until
    // its block ends.
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    {
        SharedArea opener;
        ASSERT_EQ(opener.open(name), SharedArea::Failure::None);
        EXPECT_FALSE(SharedArea::removeAbandoned(name));  // a connecting side still uses it
    }
    EXPECT_TRUE(SharedArea::removeAbandoned(name));
    EXPECT_FALSE(shmExists(name.substr(1)));
    EXPECT_FALSE(SharedArea::removeAbandoned(name));  // nothing left
}

TEST(NamedSemaphore, CreatedPrivateExclusiveAndRemovedOnClose) {
    const std::string name = uniqueName("L");
    // On Linux a named semaphore "/x" is the file "sem.x" in /dev/shm.
    const std::string file = "sem." + name.substr(1);
    NamedSemaphore own;
    ASSERT_TRUE(own.create(name));
    EXPECT_EQ(modeOf(file), 0600u);
    NamedSemaphore again;
    EXPECT_FALSE(again.create(name));

    NamedSemaphore peer;
    ASSERT_TRUE(peer.open(name));
    // The new semaphore holds no unit, so a wait of 0 fails. After the post through peer it
    // succeeds, which shows that both handles reach the same semaphore.
    EXPECT_FALSE(waitForSemaphore(own.handle(), 0));
    peer.post();
    EXPECT_TRUE(waitForSemaphore(own.handle(), 0));
    peer.close();
    own.close();
    EXPECT_FALSE(shmExists(file));
    EXPECT_FALSE(peer.open(name));
}

TEST(NamedSemaphore, WaitEndsAtItsDeadline) {
    const std::string name = uniqueName("W");
    NamedSemaphore sem;
    ASSERT_TRUE(sem.create(name));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitForSemaphore(sem.handle(), 50));
    // The bound is 45, not 50, so a wait measured up to 5 ms short still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_FALSE(waitForSemaphore(nullptr, 10));
}
