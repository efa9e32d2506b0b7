// A remote-object connection whose byte stream is one stream socket.
#pragma once

#include <atomic>
#include <cstdint>

#include "zel/common/ipc/remote/Server.h"
#include "zel/common/ipc/remote/TransmitBuffer.h"

namespace zel::common::ipc::posix {

class SocketServer : public impl::Server {
public:
    static constexpr size_t kReceiveSize = 1024;

    static constexpr const char* kPipeFailed = "pipe";
    static constexpr const char* kKickFailed = "SocketServer::kickstartTransmitter->write";
    static constexpr const char* kSelectFailed = "SocketServer::operate->select";
    static constexpr const char* kWriteFailed = "SocketServer::operate->write";
    static constexpr const char* kReadFailed = "SocketServer::operate->read";

    SocketServer();
    ~SocketServer() override;

    void kickstartTransmitter() override;
    void unknownMessage(const uint8_t* data, uint32_t length) override;

    /// Serves one connection until it fails or the server stops, then resets the connection.
    void operate(int socket);

protected:
    /// Makes operate return at its next wake-up.
    void stopServing();
    bool stopping() const { return m_stopping.load(); }

private:
    void endStream();

    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    uint8_t m_receive[kReceiveSize] = {};
    TransmitBuffer m_transmit{*this};
    std::atomic<bool> m_stopping{false};
};

}  // namespace zel::common::ipc::posix
