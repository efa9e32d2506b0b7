// The one thread of the process that runs the operations peers ask for on local objects.
#include "zel/common/ipc/remote/ProxyThread.h"

#include <cstdio>

#include "zel/common/ipc/Object.h"
#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/remote/RemoteStatus.h"
#include "zel/common/ipc/remote/Server.h"
#include "zel/common/ipc/software/LinuxSemaphore.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/OnceInit.h"

namespace zel::common::ipc::impl {

namespace {

// Runs requests on local objects from a single thread that sleeps until a record is queued or a
// running request completes. queueRequest() appends a record and signals the semaphore; run() then
// has startQueued() start or apply each queued record. Completions go to finished(), which queues
// the result on the record's connection. A started record keeps its queue reference while the
// connection holds it, until it finishes, is cancelled or the connection shuts down. A receive
// that met a call stays held beyond its first result, waiting for a reply.
system::OnceInit g_once;
ProxyThread* g_instance = nullptr;

/// Drops the reference a finished request held on the object it carried.
void releaseCarried(Request& request) {
    if (carriesObject(request)) {
        releaseObject(request.object);
        request.object = nullptr;
    }
}

}  // namespace

ProxyThread& ProxyThread::instance() {
    g_once.init<ProxyThread>(g_instance, [] {
        auto* thread = new ProxyThread;
        thread->startWithStack(kStackSize);
        return thread;
    });
    return *g_instance;
}

ProxyThread::ProxyThread()
    : system::Thread(std::string(kThreadNamePrefix) + kInstanceName), m_wake(new software::LinuxSemaphore(0)) {}

ProxyThread::~ProxyThread() { releaseObject(m_wake); }

void ProxyThread::queueRequest(ProxyRequest* record) {
    {
        system::MutexGuard guard(m_lock);
        m_queue.append(record);
    }
    // Signalled after the lock is released, so the woken thread does not run straight into it.
    signalObject(m_wake);
}

void ProxyThread::run() {
    for (;;) {
        Request wake;
        initRequest(wake, nullptr, 0, nullptr);
        // Waits on the semaphore through an ordinary request, so one wait covers both new records
        // and completions.
        m_wake->ReceiveAsync(wake);
        for (;;) {
            Request* done = ipc::waitAnyRequest(kNoTimeout);
            if (done == &wake) {
                break;
            }
            if (done != nullptr) {
                finished(*done);
            }
        }
        // One wake empties the whole queue, so a later signal may find nothing left to start,
        // which is harmless.
        startQueued();
    }
}

void ProxyThread::finished(Request& request) {
    auto* record = static_cast<ProxyRequest*>(request.context);
    if (record == nullptr) {
        return;
    }
    Server& connection = *record->connection;
    bool result = true;
    switch (record->kind) {
        case ProxyRequest::kReceive:
            // The outcome is copied to main for the result message, while working stays intact
            // because a later ReplyAsync needs it.
            record->main = record->working;
            if (record->main.state == RequestState::CallReceived) {
                // Held until the peer's reply or cancel arrives.
                record->resultKind = ProxyRequest::kReceiveMetCall;
                // The result queue gets its own reference; the original one stays with the held
                // record.
                record->retain();
                connection.queueResult(record);
                return;
            }
            record->resultKind = ProxyRequest::kReceive;
            break;
        case ProxyRequest::kSend:
            releaseCarried(record->main);
            record->carried = nullptr;
            // A send flagged NoReply produces no result message, and the record is just let go
            // below.
            result = (record->main.flags & RequestFlag::NoReply) == 0;
            record->resultKind = ProxyRequest::kSend;
            break;
        case ProxyRequest::kReply:
            releaseCarried(record->answer);
            record->carried = nullptr;
            record->resultKind = ProxyRequest::kReply;
            break;
        case ProxyRequest::kCall:
            releaseCarried(record->main);
            record->carried = nullptr;
            record->resultKind = ProxyRequest::kCall;
            break;
        default:
            result = false;
            break;
    }
    if (result) {
        // Taken before the release below: a count of 1 becomes 2 and drops back to 1, which keeps
        // the record alive for the result queue.
        record->retain();
        connection.queueResult(record);
    }
    connection.releaseHeld(record);
    record->release();
}

void ProxyThread::startQueued() {
    // The lock is held until the queue is empty, so callers of queueRequest() wait while records
    // are started.
    system::MutexGuard guard(m_lock);
    while (ProxyRequest* record = m_queue.pop()) {
        switch (record->kind) {
            case ProxyRequest::kReceive:
            case ProxyRequest::kSend:
            case ProxyRequest::kCall:
                start(record);
                break;
            case ProxyRequest::kReply:
                replyTo(record);
                break;
            case ProxyRequest::kCancel:
                cancel(record);
                break;
            case ProxyRequest::kShutdown:
                shutdown(record);
                break;
            default:
                std::puts(kInvalidRequest);
                record->release();
                break;
        }
    }
}

void ProxyThread::start(ProxyRequest* record) {
    // Held before it starts, so that a later reply, cancel or shutdown can find it.
    record->connection->holdRecord(record);
    switch (record->kind) {
        case ProxyRequest::kReceive:
            record->working = record->main;
            // The copy brought main's context along; finished() needs it to lead back to this
            // record.
            record->working.context = record;
            record->current = &record->working;
            record->target->ReceiveAsync(record->working);
            break;
        case ProxyRequest::kSend:
            record->current = &record->main;
            record->target->SendAsync(record->main);
            break;
        default:
            record->current = &record->main;
            record->target->CallAsync(record->main, record->answer);
            break;
    }
}

void ProxyThread::replyTo(ProxyRequest* record) {
    ProxyRequest* held = record->connection->findHeld(record->remoteId);
    // Only a receive that met a call waits for a reply; any other record keeps its buffer.
    if (held != nullptr && held->kind == ProxyRequest::kReceive && held->resultKind == ProxyRequest::kReceiveMetCall) {
        // Moving the buffer keeps its address, so reply data inside it outlives the reply's own
        // record, released below.
        held->buffer = std::move(record->buffer);
        initRequest(held->answer, record->main.data, record->main.size, held, record->main.flags, record->main.object);
        held->carried = record->carried;
        record->carried = nullptr;
        // The completion of the answer now takes the reply branch in finished(), and a second
        // reply with this id is no longer accepted.
        held->kind = ProxyRequest::kReply;
        held->current = &held->answer;
        held->target->ReplyAsync(held->working, held->answer);
    } else if (record->carried != nullptr) {
        releaseObject(record->carried);  // nobody takes the object the reply carried
    }
    record->release();
}

void ProxyThread::cancel(ProxyRequest* record) {
    Server& connection = *record->connection;
    ProxyRequest* held = connection.findHeld(record->remoteId);
    // No held record means there is nothing to cancel, for example because the operation has
    // already finished.
    if (held != nullptr) {
        // The held record's own target runs the request, whatever the message named.
        held->target->Cancel(*held->current);
        connection.releaseHeld(held);
        releaseObject(held->carried);
        held->carried = nullptr;
        held->release();
    }
    record->release();
}

void ProxyThread::shutdown(ProxyRequest* record) {
    Server& connection = *record->connection;
    // The queue is first in, first out, so operations queued before the shutdown have been started
    // by now and are cancelled here if still held.
    while (ProxyRequest* held = connection.takeHeld()) {
        held->target->Cancel(*held->current);
        releaseObject(held->carried);
        held->carried = nullptr;
        held->release();
    }
    // Signalled last, so whoever waits on the semaphore wakes after the held records are gone.
    signalObject(record->target);
    record->release();
}

}  // namespace zel::common::ipc::impl
