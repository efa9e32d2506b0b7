#include "veskcore/positioning/ThreadPort.h"

#include <map>
#include <memory>

#include "zel/common/system/Mutex.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/Thread.h"
#include "zel/common/utils/Utf8.h"

#include "veskcore/positioning/InternalRunnable.h"

namespace veskcore::ThreadPort {

namespace {

using zel::common::system::MutexGuard;

/// One created thread: the common thread object and its body live until the thread is joined.
struct Entry {
    std::shared_ptr<InternalRunnable> runnable;
    std::shared_ptr<zel::common::system::Thread> thread;
    /// Serialises the joins of one thread, so that a second joiner waits for the first.
    zel::common::system::Mutex joinLock;
};

struct PortThreadRegistry {
    zel::common::system::Mutex lock;
    std::map<NativeThreadId, std::shared_ptr<Entry>> entries;
};

/// Lives until the end of the process: threads may be joined while static objects are destroyed.
PortThreadRegistry& registry()
{
    static PortThreadRegistry* const instance = new PortThreadRegistry;
    return *instance;
}

std::shared_ptr<Entry> find(NativeThreadId id)
{
    PortThreadRegistry& reg = registry();
    MutexGuard guard(reg.lock);
    const auto found = reg.entries.find(id);
    return found != reg.entries.end() ? found->second : nullptr;
}

/// Waits for the thread of the entry and erases the entry (when it is still the one of id).
void joinAndRelease(NativeThreadId id, const std::shared_ptr<Entry>& entry)
{
    {
        MutexGuard joinGuard(entry->joinLock);
        entry->thread->join();
    }
    PortThreadRegistry& reg = registry();
    MutexGuard guard(reg.lock);
    const auto found = reg.entries.find(id);
    if (found != reg.entries.end() && found->second == entry) {
        reg.entries.erase(found);
    }
}

}  // namespace

NativeThreadId create(ThreadFunction function, void* argument, const std::wstring& name, Sint32 /*priority*/,
                      Sint32 stackSize, PriorityKind /*kind*/, Error* /*pError*/)
{
    auto entry = std::make_shared<Entry>();
    entry->runnable = std::make_shared<InternalRunnable>(function, argument);
    entry->thread =
        std::make_shared<zel::common::system::Thread>(zel::common::utils::toUtf8(name), entry->runnable.get());
    const NativeThreadId id = entry->thread->startWithStack(stackSize > 0 ? static_cast<Uint32>(stackSize) : 0u);
    PortThreadRegistry& reg = registry();
    MutexGuard guard(reg.lock);
    reg.entries[id] = entry;
    return id;
}

bool join(NativeThreadId id, Sint32 /*timeOutMs*/, Error* /*pError*/)
{
    if (id == currentThreadId()) {
        return true;
    }
    if (const std::shared_ptr<Entry> entry = find(id)) {
        joinAndRelease(id, entry);
    }
    return true;
}

bool halt(NativeThreadId id, Error* pError)
{
    if (!isRegistered(id)) {
        return false;
    }
    return join(id, 0, pError);
}

bool isRegistered(NativeThreadId id)
{
    return find(id) != nullptr;
}

void sleep(Sint32 ms, Error* /*pError*/)
{
    zel::common::system::Thread::sleep(ms > 0 ? static_cast<Uint32>(ms) : 0u);
}

NativeThreadId currentThreadId()
{
    return zel::common::system::Thread::getCurrentThreadId();
}

void setPriority(NativeThreadId /*id*/, Sint32 /*priority*/, PriorityKind /*kind*/, Error* /*pError*/) {}

Sint32 getPriority(NativeThreadId /*id*/, PriorityKind /*kind*/, Error* /*pError*/)
{
    return 0;
}

}  // namespace veskcore::ThreadPort
