/*
 * Keeps one process-wide table from POSIX thread id to Thread pointer and name. The table is
 * created on the first call of instance() and never deleted, so threads that end late can still
 * reach it. Insert, rename, erase, find and dump hold the map's own mutex for the whole call, and
 * none of them looks inside a Thread object.
 */
#include "zel/common/system/ThreadMap.h"

#include "zel/common/errors/AssertFatal.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/OnceInit.h"

namespace zel::common::system {

namespace {
constexpr errors::FatalSite kInvalidMapSite{"zel.common/src/zel/common/system/Thread", 80};
const char* const kDumpHeader = "== ThreadMap == ";
const char* const kDumpEmpty = "... is empty";

ThreadMap* g_threadMap = nullptr;  // lives until the process ends
OnceInit g_threadMapOnce;

/// Creates the process-wide map.
class ThreadMapHelper : public Runnable {
public:
    void run() override { g_threadMap = new ThreadMap(); }
};
}  // namespace

ThreadMap& ThreadMap::instance()
{
    static ThreadMapHelper helper;
    g_threadMapOnce.run(helper);
    if (g_threadMap == nullptr) {
        ASSERT_FATAL_AT(kInvalidMapSite, "ThreadMap object is invalid!");
    }
    return *g_threadMap;
}

void ThreadMap::insert(posix::ThreadId id, Thread* thread, const std::string& name)
{
    MutexGuard guard(m_mutex);
    m_threads[id] = Entry{thread, name};
}

void ThreadMap::rename(posix::ThreadId id, const Thread* thread, const std::string& name)
{
    MutexGuard guard(m_mutex);
    const auto it = m_threads.find(id);
    // insert may have put another Thread under the same id, since POSIX ids can be reused; the
    // pointer check keeps a late call of the former object off the new entry.
    if (it != m_threads.end() && it->second.thread == thread) {
        it->second.name = name;
    }
}

void ThreadMap::erase(posix::ThreadId id)
{
    MutexGuard guard(m_mutex);
    m_threads.erase(id);
}

void ThreadMap::eraseIf(posix::ThreadId id, const Thread* thread)
{
    MutexGuard guard(m_mutex);
    const auto it = m_threads.find(id);
    if (it != m_threads.end() && it->second.thread == thread) {
        m_threads.erase(it);
    }
}

Thread* ThreadMap::find(posix::ThreadId id) const
{
    MutexGuard guard(m_mutex);
    const auto it = m_threads.find(id);
    // The lock ends with the return, so the map does not keep the object alive for the caller.
    return it != m_threads.end() ? it->second.thread : nullptr;
}

void ThreadMap::dump(std::ostream& out) const
{
    MutexGuard guard(m_mutex);
    out << kDumpHeader << std::endl;
    if (m_threads.empty()) {
        out << kDumpEmpty << std::endl;
        return;
    }
    unsigned index = 0;
    // index is only the position in this dump and can differ for the same thread next time.
    for (const auto& [id, entry] : m_threads) {
        out << "thread " << index++ << " id = " << id << " name = " << entry.name << std::endl;
    }
}

}  // namespace zel::common::system
