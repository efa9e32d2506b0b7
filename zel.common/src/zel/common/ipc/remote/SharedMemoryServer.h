// A remote-object connection over a duplex shared-memory channel, and its listening and connecting sides.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "zel/common/ipc/remote/DuplexShm.h"
#include "zel/common/ipc/remote/RemoteServer.h"
#include "zel/common/ipc/remote/Server.h"
#include "zel/common/ipc/remote/ShmResources.h"
#include "zel/common/system/Thread.h"

namespace zel::common::ipc::posix {

/// Area size of a listening side that was given 0.
constexpr uint32_t kDefaultShmSize = 4096;

class SharedMemoryServer : public impl::Server, public utils::DuplexShm {
public:
    SharedMemoryServer() = default;

    void kickstartTransmitter() override;
    void unknownMessage(const uint8_t* data, uint32_t length) override;

protected:
    void signalPeer() override;
    bool waitForSem(uint32_t timeoutMs) override;
    void onData(const uint8_t* data, size_t n) override;
    bool nextOutput(const uint8_t*& data, size_t& length) override;
    void consumed(size_t n) override;

    /// Names of the channel's objects.
    static std::string listenSemName(const std::string& channel) { return "/" + channel + "L"; }
    static std::string connectSemName(const std::string& channel) { return "/" + channel + "C"; }
    static std::string areaName(const std::string& channel) { return "/" + channel + "S"; }

    /// Serves peers one after another until stopped: handshake, exchange, reset.
    template <typename Pair>
    void serve(Pair pair) {
        if (m_stopRequested) {
            DuplexShm::stop();
        }
        while (running()) {
            if (pair()) {
                exchange();
                m_output = nullptr;  // a half-written message goes with the old peer
                reset();
            }
        }
    }

    /// Ends the serving loop, also when it has not started yet.
    void endServing();

    NamedSemaphore m_own;
    NamedSemaphore m_peer;
    SharedArea m_area;

private:
    impl::WireMessage* m_output = nullptr;
    std::atomic<bool> m_stopRequested{false};
};

class ShmListenServer : public SharedMemoryServer, public system::Thread, public RemoteServer {
public:
    static constexpr const char* kThreadNamePrefix = "zel.common.ipc.ListenServer@";

    /// Creates the channel's objects (this user only, failing while another listening or a
    /// connecting side uses objects of the name; ones left by a side that died are made anew) and
    /// waits for a connecting side; they are removed again when the server ends.
    ShmListenServer(const std::string& channel, uint32_t size);
    ~ShmListenServer() override;

    void stop() override;
    impl::Server* connection() override { return this; }
    void run() override;

private:
    /// Removes the objects of this channel when nobody uses them any more.
    bool removeLeftovers();
    bool createSemaphore(NamedSemaphore& semaphore, const std::string& name);

    std::string m_channel;
    uint32_t m_size;
};

class ShmConnectServer : public SharedMemoryServer, public system::Thread, public RemoteServer {
public:
    static constexpr const char* kThreadNamePrefix = "zel.common.ipc.ConnectServer@";

    /// Opens the objects of a listening side's channel and registers as a name server at level 1.
    explicit ShmConnectServer(const std::string& channel);
    ~ShmConnectServer() override;

    void stop() override;
    impl::Server* connection() override { return this; }
    void run() override;

private:
    std::string m_channel;
};

}  // namespace zel::common::ipc::posix
