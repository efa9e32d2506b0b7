// Process-wide map from POSIX thread id to the library's Thread object of every known thread.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "zel/common/system/Mutex.h"
#include "zel/common/system/posix/POSIXThread.h"

namespace zel::common::system {

class Thread;

class ThreadMap {
public:
    /// The process-wide map, created once; lives until the process ends.
    static ThreadMap& instance();

    /// Enters (or replaces) the object of id, with the name the dump prints for it.
    void insert(posix::ThreadId id, Thread* thread, const std::string& name = std::string());
    /// Gives the entry of id a new name while it still names thread.
    void rename(posix::ThreadId id, const Thread* thread, const std::string& name);
    /// Removes the entry of id.
    void erase(posix::ThreadId id);
    /// Removes the entry of id only while it still names thread.
    void eraseIf(posix::ThreadId id, const Thread* thread);
    /// The object of id, or null.
    Thread* find(posix::ThreadId id) const;
    /// Prints "== ThreadMap == " and one line per entry in id order. It reads only the map, never
    /// the Thread objects, which may go away meanwhile.
    void dump(std::ostream& out) const;

    /// The map's own lock; taken after a Thread's mutex, never before.
    Mutex& mutex() { return m_mutex; }

private:
    struct Entry {
        Thread* thread;
        std::string name;
    };

    mutable Mutex m_mutex;
    std::map<posix::ThreadId, Entry> m_threads;
};

}  // namespace zel::common::system
