#include "vo/com/someip/sd_channel.h"

#include <algorithm>

namespace vo::com::someip {

Sd_channel::Sd_channel(const Deployment& deployment, std::size_t max_learnt, std::chrono::seconds learnt_lifetime)
    : m_socket(deployment.sd.address, deployment.sd.port), m_learnt(max_learnt), m_lifetime(learnt_lifetime)
{
    for (const Sd_endpoint& peer : deployment.sd_peers) {
        if (const auto ip = parse_ipv4(peer.address)) {
            m_deployed.push_back({*ip, peer.port});
        }
    }
}

std::optional<std::pair<Udp_peer, std::vector<std::uint8_t>>> Sd_channel::receive() const
{
    return m_socket.receive(std::chrono::milliseconds(0));
}

void Sd_channel::send(const Udp_peer& peer, const sd::Entry& entry)
{
    sd::Message message;
    message.entries = {entry};
    m_socket.send_to(peer, make_message(sd::header(m_sessions.next()), sd::write(message)));
}

void Sd_channel::send_to_peers(const sd::Entry& entry, Clock::time_point now)
{
    for (const Udp_peer& peer : m_deployed) {
        send(peer, entry);
    }
    for (const Udp_peer& peer : m_learnt.members()) {
        if (m_learnt.contains(peer, now)) {
            send(peer, entry);
        }
    }
}

bool Sd_channel::deploys(const Udp_peer& peer) const
{
    return std::find(m_deployed.begin(), m_deployed.end(), peer) != m_deployed.end();
}

bool Sd_channel::learn(const Udp_peer& peer, std::uint32_t ttl, Clock::time_point now)
{
    if (ttl == 0 || deploys(peer)) {
        return true;
    }
    const auto lifetime = std::min<std::chrono::seconds>(std::chrono::seconds(ttl), m_lifetime);
    return m_learnt.keep(peer, now + lifetime, now);
}

std::size_t Sd_channel::learnt_count(Clock::time_point now) const
{
    const auto peers = m_learnt.members();
    return static_cast<std::size_t>(
        std::count_if(peers.begin(), peers.end(), [&](const Udp_peer& p) { return m_learnt.contains(p, now); }));
}

}  // namespace vo::com::someip
