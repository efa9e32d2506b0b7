// The SD side of the SOME/IP transport: its SD socket, the SD peers the deployment names and those
// it learns from the Offers and Subscribes of deployed instances (each for its entry's TTL, at most
// a lifetime, a bounded number of them), and the sessions of the SD messages it sends. Not locked:
// the transport holds its lock around every use.
#pragma once

#include "vo/com/someip/deployment.h"
#include "vo/com/someip/expiring_set.h"
#include "vo/com/someip/header.h"
#include "vo/com/someip/sd.h"
#include "vo/com/someip/udp_socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vo::com::someip {

class Sd_channel {
public:
    using Clock = std::chrono::steady_clock;

    /// Binds the deployment's SD endpoint; throws std::system_error.
    Sd_channel(const Deployment& deployment, std::size_t max_learnt, std::chrono::seconds learnt_lifetime);

    Udp_peer local() const noexcept { return m_socket.local(); }
    int descriptor() const noexcept { return m_socket.descriptor(); }
    /// One datagram that waits, without waiting.
    std::optional<std::pair<Udp_peer, std::vector<std::uint8_t>>> receive() const;

    /// One entry to one peer.
    void send(const Udp_peer& peer, const sd::Entry& entry);
    /// One entry to the deployed peers and the learnt ones unexpired at `now`.
    void send_to_peers(const sd::Entry& entry, Clock::time_point now);

    /// Whether the deployment names `peer`.
    bool deploys(const Udp_peer& peer) const;
    /// Learns `peer` for `ttl` seconds (at most the lifetime); a deployed peer and a TTL of 0 are
    /// not learnt. False when the learnt peers are full.
    bool learn(const Udp_peer& peer, std::uint32_t ttl, Clock::time_point now);
    std::size_t learnt_count(Clock::time_point now) const;
    void expire(Clock::time_point now) { m_learnt.expire(now); }

private:
    Udp_socket m_socket;
    std::vector<Udp_peer> m_deployed;
    Expiring_set<Udp_peer> m_learnt;
    const std::chrono::seconds m_lifetime;
    Session_counter m_sessions;
};

}  // namespace vo::com::someip
