// The software connection: a rendezvous channel whose writer end sends and calls and whose reader end receives and replies.
#pragma once

#include <cstdint>
#include <utility>

#include "zel/common/ipc/OneWayObject.h"

namespace zel::common::ipc::software {

struct ConnectionChannel;

/// The sending end: a send waits until a receive takes its message; a call waits until the
/// receiver replies. Fails with Closed once the reader is gone.
class SoftwareConnectionWriter final : public SendOnlyObject {
public:
    explicit SoftwareConnectionWriter(ConnectionChannel& channel);
    ~SoftwareConnectionWriter() override;

    bool Send(Request& request, std::uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    bool Call(Request& request, Request& reply, std::uint32_t timeoutMs) override;
    void CallAsync(Request& request, Request& reply) override;
    void Cancel(Request& request) override;

private:
    ConnectionChannel& m_channel;
};

/// The receiving end: an asynchronous receive may get a call (CallReceived), answered with a
/// reply; a synchronous receive refuses calls. Fails with Closed once the writer is gone.
class SoftwareConnectionReader final : public ReceiveOnlyObject {
public:
    explicit SoftwareConnectionReader(ConnectionChannel& channel);
    ~SoftwareConnectionReader() override;

    bool Receive(Request& request, std::uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    bool Reply(Request& received, Request& reply, std::uint32_t timeoutMs) override;
    void ReplyAsync(Request& received, Request& reply) override;
    void Cancel(Request& request) override;

private:
    ConnectionChannel& m_channel;
};

/// A new channel and its two ends, each with one reference.
std::pair<SoftwareConnectionWriter*, SoftwareConnectionReader*> createSoftwareConnection();

}  // namespace zel::common::ipc::software
