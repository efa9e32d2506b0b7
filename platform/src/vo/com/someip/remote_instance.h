// An instance that another process offers and this one has found: its deployment, its data and SD
// endpoints, when its offer ends, and its TCP connection, made when the instance is first used.
#pragma once

#include "vo/com/someip/deployment.h"
#include "vo/com/someip/tcp_socket.h"
#include "vo/com/someip/udp_socket.h"
#include "vo/com/transport/transport.h"

#include <chrono>
#include <memory>

namespace vo::com::someip {

struct Remote_instance {
    const Service_deployment* deployment = nullptr;
    Udp_peer data;
    Udp_peer sd;
    std::chrono::steady_clock::time_point expiry;
    std::shared_ptr<Tcp_connection> connection;  // TCP
    /// False after a StopOffer: the instance is not available, but its connection and the
    /// subscriptions on it stay until the last offer's TTL ends, for the provider's next Offer.
    bool offered = true;
    /// When the connection was last needed: made, used for a call, or left by its last subscription.
    std::chrono::steady_clock::time_point used;

    /// Sends one message to the instance without waiting: by UDP from `client`, or on its connection
    /// (whose backlog takes what the socket does not).
    bool send(const Udp_socket& client, const transport::Bytes& message) const
    {
        if (deployment->protocol == Protocol::kUdp) {
            return client.send_to(data, message);
        }
        return connection && connection->post(message);
    }
};

}  // namespace vo::com::someip
