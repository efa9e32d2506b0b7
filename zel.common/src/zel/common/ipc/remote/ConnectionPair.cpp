// One duplex IPC object made of a sending object and a receiving object.
#include "zel/common/ipc/remote/ConnectionPair.h"

#include <iterator>

#include "zel/common/ipc/software/SoftwareConnection.h"

namespace zel::common::ipc::impl {

namespace {

/// Which side a request in each state may be pending on (index = state).
struct CancelRoute {
    bool sending;
    bool receiving;
};
// The rows must stay in the order of the RequestState values, since Cancel indexes the table with
// the state itself. A new state needs its own row.
constexpr CancelRoute kCancelRoutes[] = {
    {true, true},    // Idle
    {true, false},   // SendPending
    {false, true},   // ReceivePending
    {true, false},   // CallPending
    {false, true},   // CallReceived
    {false, true},   // ReplyPending
    {true, true},    // Done
    {true, true},    // Failed
};

}  // namespace

// Gives back the two references that the constructor took over.
ConnectionPair::~ConnectionPair() {
    releaseObject(m_sending);
    releaseObject(m_receiving);
}

bool ConnectionPair::Send(Request& request, uint32_t timeoutMs) { return m_sending->Send(request, timeoutMs); }
void ConnectionPair::SendAsync(Request& request) { m_sending->SendAsync(request); }
bool ConnectionPair::Call(Request& request, Request& reply, uint32_t timeoutMs) {
    return m_sending->Call(request, reply, timeoutMs);
}
void ConnectionPair::CallAsync(Request& request, Request& reply) { m_sending->CallAsync(request, reply); }
bool ConnectionPair::Receive(Request& request, uint32_t timeoutMs) { return m_receiving->Receive(request, timeoutMs); }
void ConnectionPair::ReceiveAsync(Request& request) { m_receiving->ReceiveAsync(request); }
// Replies go out through the receiving object, because that is where the call being answered came
// in.
bool ConnectionPair::Reply(Request& received, Request& reply, uint32_t timeoutMs) {
    return m_receiving->Reply(received, reply, timeoutMs);
}
void ConnectionPair::ReplyAsync(Request& received, Request& reply) { m_receiving->ReplyAsync(received, reply); }

void ConnectionPair::Cancel(Request& request) {
    const auto state = static_cast<size_t>(request.state);
    // The route is fixed before either Cancel runs, so a state changed by the first call cannot
    // alter whether the second is made. A state beyond the table is tried on both sides.
    const CancelRoute route = state < std::size(kCancelRoutes) ? kCancelRoutes[state] : CancelRoute{true, true};
    if (route.sending) {
        m_sending->Cancel(request);
    }
    if (route.receiving) {
        m_receiving->Cancel(request);
    }
}

std::pair<Object*, Object*> createSoftwareConnectionPair() {
    const auto a = software::createSoftwareConnection();
    const auto b = software::createSoftwareConnection();
    // What the first pair sends through a.first comes out at a.second, the second pair's receiving
    // object; b serves the other direction. Each of the four objects goes to exactly one pair and
    // is therefore released once.
    return {new ConnectionPair(a.first, b.second), new ConnectionPair(b.first, a.second)};
}

}  // namespace zel::common::ipc::impl
