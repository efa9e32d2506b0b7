// The local proxy of an object on the other side of a remote-object connection.
#include "zel/common/ipc/remote/ServerObject.h"

#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/remote/Server.h"

namespace zel::common::ipc::impl {

namespace {

// Forwards sends, receives, calls and replies for a remote object to the queues of the connection
// it belongs to. Each asynchronous method checks the payload size and loads the connection pointer
// once, then either queues the request or fails it at once through the current arbiter. The
// blocking variants run the asynchronous one and then wait on that arbiter.
void failLocally(Request& request, RequestError error, Request* second = nullptr) {
    failRequest(request, error);
    if (second != nullptr) {
        failRequest(*second, error);
    }
    ipc::currentArbiter()->CompleteLocal(request);
}

}  // namespace

ServerObject::ServerObject(Server* connection, uint32_t index) : m_connection(connection), m_index(index) {
    // Without a connection the proxy joins no list, and its requests fail with Closed.
    if (connection != nullptr) {
        connection->addProxy(*this);
    }
}

ServerObject::~ServerObject() {
    if (Server* connection = m_connection.load()) {
        connection->removeProxy(*this);
    }
}

Server* ServerObject::connection() const { return m_connection.load(); }

// Size is checked before the connection, so an oversized request on a closed connection reports
// TooLarge. A size of exactly kMaxPayloadLength still passes.
void ServerObject::start(Request& request, void (Server::*queue)(ServerObject&, Request&)) {
    Server* server = connection();
    if (request.size > kMaxPayloadLength) {
        failLocally(request, RequestError::TooLarge);
    } else if (server == nullptr) {
        failLocally(request, RequestError::Closed);
    } else {
        (server->*queue)(*this, request);
    }
}

bool ServerObject::wait(Request& request, uint32_t timeoutMs) {
    if (ipc::currentArbiter()->WaitFor(request, timeoutMs)) {
        return true;
    }
    // After a time-out the request is withdrawn first and only then marked Idle, so the caller
    // gets it back as unused.
    Cancel(request);
    request.state = RequestState::Idle;
    return false;
}

bool ServerObject::Send(Request& request, uint32_t timeoutMs) {
    SendAsync(request);
    return wait(request, timeoutMs);
}

void ServerObject::SendAsync(Request& request) { start(request, &Server::queueSend); }

bool ServerObject::Call(Request& request, Request& reply, uint32_t timeoutMs) {
    CallAsync(request, reply);
    return wait(request, timeoutMs);
}

void ServerObject::CallAsync(Request& request, Request& reply) {
    Server* server = connection();
    if (request.size > kMaxPayloadLength || reply.size > kMaxPayloadLength) {
        // Both requests are marked as failed, but only the first is completed at the arbiter,
        // because that is the one Call waits for.
        failLocally(request, RequestError::TooLarge, &reply);
    } else if (server == nullptr) {
        failLocally(request, RequestError::Closed, &reply);
    } else {
        server->queueCall(*this, request, reply);
    }
}

bool ServerObject::Receive(Request& request, uint32_t timeoutMs) {
    ReceiveAsync(request);
    if (!wait(request, timeoutMs)) {
        return false;
    }
    // An incoming call would need a reply, which a plain receive does not provide. It is cancelled
    // and turned into an error, yet the result stays true: true means finished, not successful.
    if (request.state == RequestState::CallReceived) {
        Cancel(request);
        failRequest(request, RequestError::UnexpectedCall);
    }
    return true;
}

void ServerObject::ReceiveAsync(Request& request) { start(request, &Server::queueReceive); }

bool ServerObject::Reply(Request& received, Request& reply, uint32_t timeoutMs) {
    ReplyAsync(received, reply);
    // The wait is on the outgoing reply; the received request is only handed to the queue.
    return wait(reply, timeoutMs);
}

void ServerObject::ReplyAsync(Request& received, Request& reply) {
    Server* server = connection();
    if (reply.size > kMaxPayloadLength) {
        failLocally(reply, RequestError::TooLarge);
    } else if (server == nullptr) {
        failLocally(reply, RequestError::Closed);
    } else {
        server->queueReply(*this, received, reply);
    }
}

void ServerObject::Cancel(Request& request) {
    Server* server = connection();
    // With no connection there is no queue to withdraw from, so resetting the state is enough.
    if (server == nullptr) {
        request.state = RequestState::Idle;
        return;
    }
    server->cancelRemote(*this, request);
}

}  // namespace zel::common::ipc::impl
