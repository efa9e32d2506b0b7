// The named semaphores and the shared-memory area of one shared-memory channel.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace zel {
namespace common {
namespace ipc {
namespace posix {

/// Mode of every semaphore and area this process creates: its own user only.
constexpr unsigned kShmObjectMode = 0600;

/// A named POSIX semaphore. The creating side removes the name again when it closes.
class NamedSemaphore {
public:
    NamedSemaphore() = default;
    ~NamedSemaphore() { close(); }
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    /// Creates the semaphore with count 0; fails (errno set) when the name exists already.
    bool create(const std::string& name);
    /// Opens an existing semaphore; fails (errno set) when there is none.
    bool open(const std::string& name);
    void close();

    bool isOpen() const { return m_sem.load() != nullptr; }
    sem_t* handle() const { return m_sem.load(); }
    void post() const;

private:
    /// Posted from other threads while the owner opens or closes it.
    std::atomic<sem_t*> m_sem{nullptr};
    std::string m_name;
    bool m_owner = false;
};

/// A mapped POSIX shared-memory object. The creating side removes the name when it closes. While
/// open, the creating side holds a lock on the object's first byte and an opening side a shared
/// one on its second, so that objects left behind by a process that died can be told apart.
class SharedArea {
public:
    /// Which call failed, for the caller's message.
    enum class Failure { None, Open, Size, Map };

    SharedArea() = default;
    ~SharedArea() { close(); }
    SharedArea(const SharedArea&) = delete;
    SharedArea& operator=(const SharedArea&) = delete;

    /// Creates an object of the given size and maps it; the name must not exist yet.
    Failure create(const std::string& name, uint32_t size);
    /// Opens and maps an existing object in its whole size.
    Failure open(const std::string& name);
    void close();

    /// Removes an object of this name that nobody uses any more: owned by this process's user,
    /// sized, and held by neither a creating nor an opening side. True when it was removed.
    static bool removeAbandoned(const std::string& name);

    void* data() const { return m_data; }
    uint32_t size() const { return m_size; }

private:
    void* m_data = nullptr;
    uint32_t m_size = 0;
    /// Kept open while mapped: it carries this side's lock.
    int m_fd = -1;
    std::string m_name;
    bool m_owner = false;
};

/// Waits on a semaphore at most ms milliseconds (realtime deadline); false on time-out or error.
bool waitForSemaphore(sem_t* sem, uint32_t ms);

}  // namespace posix
}  // namespace ipc
}  // namespace common
}  // namespace zel
