// A counting semaphore over a Linux eventfd whose acquires wait in the arbiter's select mode.
#pragma once

#include <cstdint>

#include "zel/common/ipc/SendReceiveObject.h"
#include "zel/common/ipc/SelectableObject.h"

namespace zel::common::ipc::software {

/// Send releases one unit, Receive acquires one (waiting until there is one); calls and replies
/// are not supported. Each unit taken belongs to exactly one receive.
class LinuxSemaphore final : public SendReceiveObject, public SelectableObject {
public:
    /// When eventfd fails, kEventFdFailedText is printed with perror and every acquire waits in vain.
    explicit LinuxSemaphore(std::int32_t initialCount);
    ~LinuxSemaphore() override;

    bool Send(Request& request, std::uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    bool Receive(Request& request, std::uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    void Cancel(Request& request) override;

    bool OnReadable(Arbiter& arbiter, Request& request) override;
    bool OnWritable(Arbiter& arbiter, Request& request) override;

    static const char* const kEventFdFailedText;

private:
    int m_fd;
};

}  // namespace zel::common::ipc::software
