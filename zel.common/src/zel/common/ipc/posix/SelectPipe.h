// The descriptor-based IPC object: sends and receives on one non-blocking descriptor, driven by the arbiter.
#pragma once

#include <utility>

#include "zel/common/ipc/SendReceiveObject.h"
#include "zel/common/ipc/SelectableObject.h"

namespace zel::common::ipc::posix {

/// Owns one non-blocking descriptor (closed by the destructor). A send writes the request's bytes
/// and a receive reads into them while the starting thread waits in its arbiter; with the Partial
/// flag they finish as soon as any bytes moved; when their time runs out or they are cancelled after
/// some bytes moved, they finish Done with those. Calls and replies are not supported.
class SelectPipe final : public SendReceiveObject, public SelectableObject {
public:
    /// Takes over `fd`, which must be non-blocking.
    explicit SelectPipe(int fd) noexcept : m_fd(fd) {}
    ~SelectPipe() override;

    bool Send(Request& request, std::uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    bool Receive(Request& request, std::uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    void Cancel(Request& request) override;

    bool OnReadable(Arbiter& arbiter, Request& request) override;
    bool OnWritable(Arbiter& arbiter, Request& request) override;

    int descriptor() const noexcept { return m_fd; }

private:
    int m_fd;
};

/// A pipe as {writer, reader}, both ends non-blocking; {null, null} when pipe() fails.
std::pair<SelectPipe*, SelectPipe*> createSelectPipe();

/// Sets `fd` non-blocking (its other status flags are replaced) and wraps it.
SelectPipe* wrapDescriptor(int fd);

/// Printed with perror when createSelectPipe cannot make the pipe.
extern const char* const kSelectPipeFailedText;

}  // namespace zel::common::ipc::posix
