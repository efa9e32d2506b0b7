// The socket connect server (dials out, serves one connection) and the listen server with its workers.
#include "zel/common/ipc/remote/SocketServers.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "zel/common/ipc/remote/NameRegistry.h"
#include "zel/common/ipc/remote/SocketOperation.h"
#include "zel/common/system/MutexGuard.h"

namespace zel::common::ipc::posix {

namespace {

constexpr uint32_t kConnectStepMs = 10;
// At 10 ms a step this allows 500 failed tries before the first message; afterwards 10000 ms at
// 1000 ms a step gives one message per 10 tries. Only the sleeps count, not the time spent in
// open.
constexpr int32_t kFirstConnectBudgetMs = 5000;
constexpr int32_t kLaterConnectBudgetMs = 10000;
constexpr uint32_t kLaterConnectStepMs = 1000;
constexpr uint32_t kAcceptErrorPauseMs = 100;
constexpr int kListenBacklog = 5;

// Sixteen bytes hold any int32_t: the longest, -2147483648, takes 11 characters and the
// terminator.
std::string label(const std::string& host, int32_t port) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", port);
    return host + ":" + text;
}

// Besides returning the text, this prints the port on a line of its own to standard output.
std::string portText(int32_t port) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", port);
    std::printf("%s\n", text);
    return text;
}

}  // namespace

// --- connect server ------------------------------------------------------------------------------

ConnectServer::ConnectServer(const std::string& host, uint16_t port)
    : system::Thread(kThreadNamePrefix + label(host, port)), m_host(host), m_port(port) {
    // Started in the body because run reads m_host and m_port, which are set by then.
    startWithStack(kServerStackSize);
    impl::registerNameServer(this, 1);
}

// The join has to finish before the members go, since run uses them until its end.
ConnectServer::~ConnectServer() {
    impl::unregisterNameServer(this);
    stop();
    join();
}

// Two flags, because the thread may be in either phase: m_stop ends the dialling loop, stopServing
// ends operate. A sleep between two tries is not cut short.
void ConnectServer::stop() {
    m_stop = true;
    stopServing();
}

void ConnectServer::run() {
    const std::string service = portText(m_port);
    int socket = -1;
    int32_t budget = kFirstConnectBudgetMs;
    uint32_t step = kConnectStepMs;
    while (!m_stop && (socket = SocketOperation::Connect().open(m_host.c_str(), service.c_str())) < 0) {
        system::Thread::sleep(step);
        budget -= static_cast<int32_t>(step);
        if (budget <= 0) {
            std::perror(kCannotConnect);
            budget = kLaterConnectBudgetMs;
            step = kLaterConnectStepMs;
        }
    }
    // The socket is still -1 when the stop came before a connection was made. If it came during a
    // successful open, operate returns at once and the socket is closed below.
    if (socket >= 0) {
        operate(socket);
        ::close(socket);
    }
    markEnded();  // this server serves one connection only
}

// --- listen worker -------------------------------------------------------------------------------

ListenWorker::ListenWorker(ListenServer& owner, const std::string& label)
    : system::Thread(kThreadNamePrefix + label), m_owner(owner) {}

ListenWorker::~ListenWorker() = default;

// The socket is stored before the post, so the worker finds it when its wait returns. Call this
// only for a worker obtained from takeWorker, which is then in no connection.
void ListenWorker::serve(int socket) {
    m_socket = socket;
    m_start.post();
}

// Covers both states of a worker: stopServing breaks off a running operate, the post wakes one
// that waits for work. m_finish is set first so that either path sees it.
void ListenWorker::finish() {
    m_finish = true;
    stopServing();
    m_start.post();
}

void ListenWorker::run() {
    for (;;) {
        m_start.wait();
        if (m_finish) {
            break;
        }
        setHandshakeState(kHelloDue);  // this side says hello first
        operate(m_socket);
        ::close(m_socket);
        // Must precede workerIdle: once listed as idle, the worker may be given a new socket by
        // the accept thread, and a later reset would overwrite it.
        m_socket = -1;
        if (m_finish) {
            break;
        }
        m_owner.workerIdle(this);
    }
}

// --- listen server -------------------------------------------------------------------------------

ListenServer::ListenServer(const std::string& host, int32_t port)
    : system::Thread(kThreadNamePrefix + label(host, port)), m_host(host), m_port(port), m_label(label(host, port)) {
    startWithStack(kServerStackSize);
}

// The accept thread is joined first, so no worker can be added while the list is taken.
ListenServer::~ListenServer() {
    stop();
    join();
    std::vector<ListenWorker*> workers;
    {
        // The lock covers only the swap. A worker ending its connection may still need it in
        // workerIdle, so joining with the lock held could deadlock.
        system::MutexGuard guard(m_workerLock);
        workers.swap(m_all);
        m_idle.clear();
    }
    // All workers are told to finish before the first join, so they wind down side by side.
    for (ListenWorker* worker : workers) {
        worker->finish();
    }
    for (ListenWorker* worker : workers) {
        worker->join();
        delete worker;
    }
}

void ListenServer::stop() {
    m_stop = true;
    const int socket = m_socket.load();
    if (socket >= 0) {
        ::shutdown(socket, SHUT_RDWR);  // ends a waiting accept
    }
}

size_t ListenServer::workerCount() {
    system::MutexGuard guard(m_workerLock);
    return m_all.size();
}

size_t ListenServer::idleWorkerCount() {
    system::MutexGuard guard(m_workerLock);
    return m_idle.size();
}

void ListenServer::workerIdle(ListenWorker* worker) {
    system::MutexGuard guard(m_workerLock);
    m_idle.push_back(worker);
}

// A new worker is entered in both lists and then taken from the end of m_idle like a reused one.
// The end holds the worker that became idle last. There is no upper limit on workers.
ListenWorker* ListenServer::takeWorker() {
    system::MutexGuard guard(m_workerLock);
    if (m_idle.empty()) {
        std::puts(kCreatingWorker);
        auto* worker = new ListenWorker(*this, m_label);
        m_all.push_back(worker);
        m_idle.push_back(worker);
        worker->startWithStack(kWorkerStackSize);
    } else {
        std::puts(kReusingWorker);
    }
    ListenWorker* worker = m_idle.back();
    m_idle.pop_back();
    return worker;
}

void ListenServer::run() {
    const std::string service = portText(m_port);
    const bool local = SocketOperation::isLocalHost(m_host.c_str());
    const int listening = SocketOperation::Bind().open(m_host.c_str(), service.c_str());
    if (listening < 0) {
        std::perror(kBindFailed);
        return;
    }
    if (::listen(listening, kListenBacklog) < 0) {
        ::close(listening);
        std::perror(kListenFailed);
        return;
    }
    // The socket is published before m_stop is checked, while stop sets m_stop before reading the
    // socket. Whichever runs first, at least one side shuts the socket down and accept cannot wait
    // on.
    m_socket = listening;
    if (m_stop) {
        ::shutdown(listening, SHUT_RDWR);
    }
    int previousError = 0;
    while (!m_stop) {
        const int accepted = ::accept(listening, nullptr, nullptr);
        if (accepted < 0) {
            const int error = errno;
            if (m_stop) {
                break;
            }
            // A first EAGAIN is retried silently. Other errors are logged at once, and the same
            // error twice in a row also brings a pause.
            if (!(error == EAGAIN && previousError != EAGAIN)) {
                std::perror(kAcceptFailed);
                if (error == previousError) {
                    system::Thread::sleep(kAcceptErrorPauseMs);
                }
            }
            previousError = error;
            continue;
        }
        previousError = 0;
        if (local && !peerIsSameUser(accepted)) {
            std::puts(kForeignPeer);
            ::close(accepted);
            continue;
        }
        ::fcntl(accepted, F_SETFL, ::fcntl(accepted, F_GETFL) | O_NONBLOCK);
        if (!setNoDelay(accepted)) {
            ::close(accepted);
            std::perror(kNoDelayFailed);
            break;
        }
        takeWorker()->serve(accepted);
    }
    m_socket = -1;
    ::close(listening);
    if (local) {
        ::unlink(m_host.c_str());  // the path was made by our bind
    }
}

}  // namespace zel::common::ipc::posix
