// The named semaphores and the shared-memory area of one shared-memory channel.
#include "zel/common/ipc/remote/ShmResources.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "zel/common/system/Thread.h"

namespace zel {
namespace common {
namespace ipc {
namespace posix {

namespace {

// Wraps the system objects behind a shared-memory channel: named semaphores, a mapped area and a
// timed wait. Creation is exclusive and recorded as ownership, so closing unlinks only names that
// the same object created. Record locks on the first two bytes of an area show whether some side
// still holds it, and removeAbandoned tests both before it unlinks. Creating or opening first
// closes whatever the object held before, so one instance can be used repeatedly.
constexpr const char* kClockFailed = "shmserver: fatal error: clock_gettime";
constexpr const char* kTimeOfDayFailed = "shmserver: gettimeofday";
constexpr const char* kWaitFailed = "shmserver:waitForSem error(%d) %s sem: %p timeval is sec: %u nsec: %ld\n";
constexpr const char* kWaitFailedNoText =
    "shmserver:waitForSem strerror unkown error number: %d, sem: %p timeval is sec: %u nsec: %ld\n";

// Repeats a call that a signal interrupted. It fits calls that report failure as -1 with errno
// set; openSemaphore has its own loop because sem_open returns SEM_FAILED instead.
template <typename Call>
auto retryOnInterrupt(Call call) {
    auto result = call();
    while (result == decltype(result)(-1) && errno == EINTR) {
        result = call();
    }
    return result;
}

sem_t* openSemaphore(const std::string& name, int flags) {
    sem_t* sem = SEM_FAILED;
    do {
        // sem_open reads a mode and an initial count only when O_CREAT is set. The count of 0
        // makes the first wait block until somebody posts.
        sem = (flags & O_CREAT) != 0 ? ::sem_open(name.c_str(), flags, kShmObjectMode, 0u)
                                     : ::sem_open(name.c_str(), flags);
    } while (sem == SEM_FAILED && errno == EINTR);
    return sem == SEM_FAILED ? nullptr : sem;
}

void pause1ms() { system::Thread::sleep(1); }

/// The bytes of an area that its creating and its opening sides lock.
constexpr off_t kCreatorLockByte = 0;
constexpr off_t kOpenerLockByte = 1;

/// An open-file-description lock of `length` bytes from `start`, without waiting; false when
/// another open description of the object holds a conflicting one.
bool lockBytes(int fd, short type, off_t start, off_t length) {
    // Zero-initialised because F_OFD_SETLK requires l_pid to be 0. Such a lock belongs to the open
    // description, not the process, so two separate opens within one process conflict as well.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool NamedSemaphore::create(const std::string& name) {
    close();
    m_sem = openSemaphore(name, O_CREAT | O_EXCL | O_RDWR);
    m_name = name;
    // Ownership follows success: if the name already existed, close must not unlink a semaphore
    // that belongs to someone else.
    m_owner = isOpen();
    return isOpen();
}

bool NamedSemaphore::open(const std::string& name) {
    close();
    m_sem = openSemaphore(name, O_RDWR);
    m_name = name;
    m_owner = false;
    return isOpen();
}

void NamedSemaphore::close() {
    // Exchanging the pointer for null makes a repeated close harmless and lets later posts find
    // nothing to post to.
    if (sem_t* sem = m_sem.exchange(nullptr)) {
        ::sem_close(sem);
    }
    if (m_owner) {
        ::sem_unlink(m_name.c_str());
        m_owner = false;
    }
}

void NamedSemaphore::post() const {
    if (sem_t* sem = m_sem.load()) {
        ::sem_post(sem);
    }
}

SharedArea::Failure SharedArea::create(const std::string& name, uint32_t size) {
    close();
    const int fd = retryOnInterrupt(
        [&] { return ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, static_cast<mode_t>(kShmObjectMode)); });
    if (fd < 0) {
        return Failure::Open;
    }
    // From here on the name is ours and goes away with this object, whatever fails next. The lock
    // is taken before the object has a size: a sized object without it was left behind.
    m_name = name;
    // Set before the steps that can fail, so that close on the error paths below also unlinks the
    // new name.
    m_owner = true;
    m_fd = fd;
    lockBytes(fd, F_WRLCK, kCreatorLockByte, 1);
    if (::ftruncate(fd, static_cast<off_t>(size)) < 0) {
        close();
        return Failure::Size;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close();
        return Failure::Map;
    }
    m_data = data;
    m_size = size;
    return Failure::None;
}

SharedArea::Failure SharedArea::open(const std::string& name) {
    close();
    const int fd = retryOnInterrupt([&] { return ::shm_open(name.c_str(), O_RDWR, 0); });
    if (fd < 0) {
        return Failure::Open;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // An empty object cannot be mapped, and a size above UINT32_MAX would not fit m_size.
    if (end <= 0 || end > static_cast<off_t>(UINT32_MAX)) {
        if (end == 0 || end > 0) {
            // lseek itself succeeded here, so errno is set by hand to give the caller's message a
            // meaningful reason.
            errno = EINVAL;
        }
        ::close(fd);
        return Failure::Size;
    }
    void* data = ::mmap(nullptr, static_cast<size_t>(end), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return Failure::Map;
    }
    // A shared lock lets several opening sides coexist, while each of them still blocks the
    // exclusive lock that removeAbandoned asks for.
    lockBytes(fd, F_RDLCK, kOpenerLockByte, 1);
    m_fd = fd;
    m_data = data;
    m_size = static_cast<uint32_t>(end);
    return Failure::None;
}

bool SharedArea::removeAbandoned(const std::string& name) {
    const int fd = retryOnInterrupt([&] { return ::shm_open(name.c_str(), O_RDWR, 0); });
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    // A size of 0 may mean that the creator has not reached ftruncate yet, so such an object is
    // left alone. The exclusive lock spans bytes 0 and 1, so it fails if either a creator or an
    // opener still holds its byte.
    const bool abandoned = ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && status.st_size > 0 &&
                           lockBytes(fd, F_WRLCK, kCreatorLockByte, 2);
    // Unlinked while fd still holds the lock; closing fd afterwards releases it.
    const bool removed = abandoned && ::shm_unlink(name.c_str()) == 0;
    ::close(fd);
    return removed;
}

void SharedArea::close() {
    // Each resource is tested and reset on its own, so close also cleans up after a create that
    // stopped halfway, and a second call does nothing.
    if (m_data != nullptr) {
        ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
    if (m_fd >= 0) {
        ::close(m_fd);  // releases this side's lock
        m_fd = -1;
    }
    if (m_owner) {
        ::shm_unlink(m_name.c_str());
        m_owner = false;
    }
}

bool waitForSemaphore(sem_t* sem, uint32_t ms) {
    if (sem == nullptr) {
        return false;
    }
    // sem_timedwait takes an absolute CLOCK_REALTIME time, so the relative ms is added to the
    // current time.
    timespec deadline{};
    if (::clock_gettime(CLOCK_REALTIME, &deadline) != 0) {
        std::perror(kClockFailed);
        timeval now{};
        if (retryOnInterrupt([&] { return ::gettimeofday(&now, nullptr); }) != 0) {
            std::perror(kTimeOfDayFailed);
            pause1ms();
            return false;
        }
        deadline.tv_sec = now.tv_sec;
        deadline.tv_nsec = now.tv_usec * 1000L;
    }
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // tv_nsec must stay below one second or the wait fails with EINVAL. With 2500 ms added to 10 s
    // and 700000000 ns, the sums are 12 s and 1200000000 ns, which becomes 13 s and 200000000 ns.
    // One carry suffices, as both parts are below a second.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // Because the deadline is absolute, retrying after a signal does not lengthen the wait.
    if (retryOnInterrupt([&] { return ::sem_timedwait(sem, &deadline); }) == 0) {
        return true;
    }
    const int error = errno;
    if (error == ETIMEDOUT) {
        return false;
    }
    char text[128] = {};
    const char* described = ::strerror_r(error, text, sizeof text);
    if (described != nullptr && described[0] != '\0') {
        std::printf(kWaitFailed, error, described, static_cast<void*>(sem), static_cast<unsigned>(deadline.tv_sec),
                    deadline.tv_nsec);
    } else {
        std::printf(kWaitFailedNoText, error, static_cast<void*>(sem), static_cast<unsigned>(deadline.tv_sec),
                    deadline.tv_nsec);
    }
    // An unexpected error returns without having waited, so this short pause keeps a caller that
    // loops on false from spinning.
    pause1ms();
    return false;
}

}  // namespace posix
}  // namespace ipc
}  // namespace common
}  // namespace zel
