// The serving side of the request socket: one thread that takes one connection at a time, checks
// that the peer runs as the process's own user, sends the requested state to the component client
// and answers with its confirmation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace ara::stm::detail {

class RequestSocketServer {
public:
    /// The answers, each one line.
    static constexpr const char* kConfirmedText = "confirmed";
    static constexpr const char* kRefusedStateText = "refused: only kOn and kPrepSD are taken";
    static constexpr const char* kRefusedPeerText = "refused: not the owner of the process";
    static constexpr const char* kNoClientText = "refused: no component client";
    static constexpr const char* kTimeoutText = "timeout: no confirmation";

    /// Listens at `folder`/kRequestSocketName (the folder is made owner-only when missing; a stale
    /// socket there is replaced, any other file is not) for requests to the client of `instance`,
    /// as the platform's state manager. Throws std::system_error when it cannot listen and
    /// std::logic_error while a fake state manager is alive.
    RequestSocketServer(const std::string& folder, std::string instance,
                        std::chrono::milliseconds confirmationLimit = std::chrono::seconds(10));
    /// Ends the thread (a request waiting for its confirmation ends unanswered) and removes the socket.
    ~RequestSocketServer();
    RequestSocketServer(const RequestSocketServer&) = delete;
    RequestSocketServer& operator=(const RequestSocketServer&) = delete;

    const std::string& path() const noexcept { return m_path; }

private:
    void run();
    void serve(int connection);
    std::string answer(const std::string& request);

    std::string m_path;
    std::string m_instance;
    std::chrono::milliseconds m_confirmationLimit;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::uint32_t m_nextSequenceNumber = 1;
    std::thread m_thread;
};

}  // namespace ara::stm::detail
