// The socket connect server (dials out, serves one connection) and the listen server with its workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "zel/common/ipc/remote/RemoteServer.h"
#include "zel/common/ipc/remote/SocketServer.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/Thread.h"

namespace zel::common::ipc::posix {

constexpr uint32_t kServerStackSize = 0x8000;
constexpr uint32_t kWorkerStackSize = 0x20000;

class ConnectServer : public SocketServer, public system::Thread, public RemoteServer {
public:
    static constexpr const char* kThreadNamePrefix = "zel.common.ipc.ConnectServer@";
    static constexpr const char* kCannotConnect = "ConnectServer: cannot connect (still trying...)";

    /// Starts dialling host:port (an empty host is the loopback interface, a host starting with
    /// "/" a local socket) and registers the connection as a name server at level 1.
    ConnectServer(const std::string& host, uint16_t port);
    /// Unregisters, stops and waits for the thread.
    ~ConnectServer() override;

    void stop() override;
    impl::Server* connection() override { return this; }
    void run() override;

private:
    std::string m_host;
    uint16_t m_port;
    std::atomic<bool> m_stop{false};
};

class ListenServer;

class ListenWorker : public SocketServer, public system::Thread {
public:
    static constexpr const char* kThreadNamePrefix = "zel.common.ipc.ListenWorker@";

    ListenWorker(ListenServer& owner, const std::string& label);
    ~ListenWorker() override;

    /// Hands over an accepted socket and wakes the worker.
    void serve(int socket);
    /// Ends the worker: a connection being served is dropped.
    void finish();
    void run() override;

private:
    ListenServer& m_owner;
    int m_socket = -1;
    std::atomic<bool> m_finish{false};
    system::Semaphore m_start{0};
};

class ListenServer : public system::Thread, public RemoteServer {
public:
    static constexpr const char* kThreadNamePrefix = "zel.common.ipc.ListenServer@";
    static constexpr const char* kBindFailed = "bind";
    static constexpr const char* kListenFailed = "ListenServer->listen";
    static constexpr const char* kAcceptFailed = "ListenServer::run->accept";
    static constexpr const char* kNoDelayFailed = "setsockopt";
    static constexpr const char* kCreatingWorker = "ListenServer: creating new worker thread";
    static constexpr const char* kReusingWorker = "ListenServer: re-using existing worker thread";
    static constexpr const char* kForeignPeer = "ListenServer: refusing a peer of another user";

    /// Starts listening on host:port. An empty host is the loopback interface; another interface
    /// only when named explicitly. A host starting with "/" is a local socket that only peers of
    /// this process's user may connect to.
    ListenServer(const std::string& host, int32_t port);
    /// Stops, waits for the thread and ends every worker.
    ~ListenServer() override;

    void stop() override;
    void run() override;

    /// Number of workers made so far, and of those waiting for a connection.
    size_t workerCount();
    size_t idleWorkerCount();

private:
    friend class ListenWorker;

    void workerIdle(ListenWorker* worker);
    ListenWorker* takeWorker();

    system::Mutex m_workerLock;
    std::vector<ListenWorker*> m_idle;
    std::vector<ListenWorker*> m_all;
    std::string m_host;
    int32_t m_port;
    std::string m_label;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_socket{-1};
};

}  // namespace zel::common::ipc::posix
