// Process-wide map from POSIX thread id to the library's Thread object of every known thread.
#pragma once

#include <map>
#include <ostream>

#include "zel/common/system/Mutex.h"
#include "zel/common/system/posix/POSIXThread.h"

namespace zel::common::system {

class Thread;

class ThreadMap {
public:
    /// The process-wide map, created once; lives until the process ends.
    static ThreadMap& instance();

    /// Enters (or replaces) the object of id.
    void insert(posix::ThreadId id, Thread* thread);
    /// Removes the entry of id.
    void erase(posix::ThreadId id);
    /// Removes the entry of id only while it still names thread.
    void eraseIf(posix::ThreadId id, const Thread* thread);
    /// The object of id, or null.
    Thread* find(posix::ThreadId id) const;
    /// Prints "== ThreadMap == " and one line per entry in id order.
    void dump(std::ostream& out) const;

    /// The map's own lock; taken after a Thread's mutex, never before.
    Mutex& mutex() { return m_mutex; }

private:
    mutable Mutex m_mutex;
    std::map<posix::ThreadId, Thread*> m_threads;
};

}  // namespace zel::common::system
