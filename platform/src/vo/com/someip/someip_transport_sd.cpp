// The transport's service discovery: Finds, Offers and Subscribes sent and received, the remote
// instances found and the SD peers learnt.
#include "vo/com/someip/someip_transport.h"

#include "vo/com/someip/deployment_rules.h"

#include <algorithm>
#include <optional>

namespace vo::com::someip {
namespace {

using transport::Bytes;
using transport::Instance_address;

// The endpoint an Offer or a Subscribe names for the deployment's protocol, if it names one.
std::optional<Udp_peer> named_endpoint(const Service_deployment& d, const sd::Entry& entry)
{
    const std::uint8_t protocol = protocol_code(d);
    const auto endpoint = std::find_if(entry.endpoints.begin(), entry.endpoints.end(),
                                       [&](const sd::Endpoint& e) { return e.protocol == protocol; });
    if (endpoint == entry.endpoints.end()) {
        return std::nullopt;
    }
    return Udp_peer{endpoint->address, endpoint->port};
}

// The acknowledgement of a Subscribe: the entry as it came, without endpoints.
sd::Entry subscription_ack(const sd::Entry& entry)
{
    sd::Entry ack = entry;
    ack.type = sd::kSubscribeEventgroupAck;
    ack.endpoints.clear();
    return ack;
}

}  // namespace

const Service_deployment* Someip_transport::deployment_by_id(std::uint16_t service, std::uint16_t instance) const
{
    for (const Service_deployment& d : m_deployment.services) {
        if (d.service_id == service && d.instance_id == instance) {
            return &d;
        }
    }
    return nullptr;
}

std::vector<std::string> Someip_transport::instances_locked(const std::string& service, const std::string& filter) const
{
    std::vector<std::string> result;
    const auto it = m_offerOrder.find(service);
    if (it != m_offerOrder.end()) {
        std::copy_if(it->second.begin(), it->second.end(), std::back_inserter(result),
                     [&](const std::string& instance) { return names(filter, instance); });
    }
    return result;
}

void Someip_transport::report_locked(const std::string& service)
{
    for (const auto& [id, w] : m_watches) {
        if (w.service == service) {
            enqueue_locked([handler = w.handler, list = instances_locked(service, w.filter)] { handler(list); });
        }
    }
}

void Someip_transport::send_finds_locked(const Watch& watch)
{
    for (const Service_deployment& d : m_deployment.services) {
        if (d.interface == watch.service && names(watch.filter, d.instance)) {
            m_sd.send_to_peers(entry_for(sd::kFindService, d, m_deployment.offer_ttl), m_now());
        }
    }
}

sd::Entry Someip_transport::offer_entry_locked(const Offered& offered, std::uint32_t ttl) const
{
    const Service_deployment& d = *offered.deployment;
    sd::Entry offer = entry_for(sd::kOfferService, d, ttl);
    offer.minor = d.minor;
    offer.endpoints = {{offered.local().address, protocol_code(d), offered.local().port}};
    return offer;
}

void Someip_transport::subscribe_remote_locked(const Instance_address& address, std::uint32_t ttl)
{
    const auto it = m_remote.find(address);
    if (it == m_remote.end()) {
        return;
    }
    Remote& remote = it->second;
    if (ttl != 0 && remote.offered) {
        connect_locked(remote);  // a TCP instance is connected to when a subscription needs it
    }
    const Udp_peer local = remote.deployment->protocol == Protocol::kUdp
                               ? m_client.local()
                               : (remote.connection ? remote.connection->local() : Udp_peer{});
    if (local.port == 0) {
        return;  // no connection to take the notifications
    }
    sd::Entry subscribe = entry_for(sd::kSubscribeEventgroup, *remote.deployment, ttl);
    subscribe.eventgroup = remote.deployment->eventgroup;
    subscribe.endpoints = {{local.address, protocol_code(*remote.deployment), local.port}};
    m_sd.send(remote.sd, subscribe);
}

void Someip_transport::withdraw_locked(const Instance_address& address)
{
    const auto it = m_remote.find(address);
    if (it == m_remote.end()) {
        return;
    }
    if (it->second.connection) {
        it->second.connection->reset();
    }
    m_remote.erase(it);
    auto& order = m_offerOrder[address.service];
    order.erase(std::remove(order.begin(), order.end(), address.instance), order.end());
    fail_calls_locked(address);
    report_locked(address.service);
}

void Someip_transport::stop_remote_locked(const Instance_address& address)
{
    const auto it = m_remote.find(address);
    if (it == m_remote.end() || !it->second.offered) {
        return;
    }
    it->second.offered = false;
    auto& order = m_offerOrder[address.service];
    order.erase(std::remove(order.begin(), order.end(), address.instance), order.end());
    fail_calls_locked(address);
    report_locked(address.service);
}

void Someip_transport::learn_peer_locked(const Udp_peer& peer, std::uint32_t ttl)
{
    if (!m_sd.learn(peer, ttl, m_now())) {
        m_faults.record(Fault::kSdPeersFull, "from " + peer.text());
    }
}

void Someip_transport::on_sd(const Udp_peer& from, const std::vector<std::uint8_t>& datagram)
{
    static const Service_table kSdTable{{sd::kService, Known_service{1, {}, {sd::kMethod}}}};
    const Screened screened =
        screen_datagram(datagram.data(), datagram.size(), kDefaultMessageLimit, kSdTable, Role::kConsumer,
                        from.text(), m_faults);
    for (const Message_view& view : screened.accepted) {
        sd::Message message;
        const Fault fault = sd::parse(view.payload, view.payload_size, message);
        if (fault != Fault::kNone) {
            m_faults.record(fault, "from " + from.text());
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const sd::Entry& entry : message.entries) {
            on_sd_entry_locked(from, entry);
        }
    }
}

void Someip_transport::on_sd_entry_locked(const Udp_peer& from, const sd::Entry& entry)
{
    switch (entry.type) {
    case sd::kFindService:
        on_find_locked(from, entry);
        return;
    case sd::kOfferService:
        on_offer_locked(from, entry);
        return;
    case sd::kSubscribeEventgroup:
        on_subscribe_locked(from, entry);
        return;
    default:
        return;  // acknowledgements need nothing; unknown entries are skipped
    }
}

void Someip_transport::on_find_locked(const Udp_peer& from, const sd::Entry& entry)
{
    const auto now = m_now();
    for (const Service_deployment& d : m_deployment.services) {
        if (d.service_id != entry.service || (entry.instance != sd::kAnyInstance && entry.instance != d.instance_id)) {
            continue;
        }
        const Find_key key{from, d.service_id, d.instance_id};
        const auto offered = m_offered.find({d.interface, d.instance});
        if (offered != m_offered.end()) {
            answer_find_locked(key, offered->second, now);
            continue;
        }
        const auto lifetime = std::min<std::chrono::seconds>(std::chrono::seconds(entry.ttl), kLearntPeerLifetime);
        if (entry.ttl != 0 && !m_waiting.keep(key, now + lifetime, now)) {
            m_faults.record(Fault::kFindAnswersFull, "find from " + from.text());
        }
    }
}

void Someip_transport::answer_find_locked(const Find_key& key, const Offered& offered, Clock::time_point now)
{
    switch (m_answered.take(key, now, offer_period(m_deployment) / 2)) {
    case Once_per_window<Find_key>::Outcome::kRecent:
        return;  // answered a moment ago
    case Once_per_window<Find_key>::Outcome::kFull:
        m_faults.record(Fault::kFindAnswersFull, "find from " + std::get<0>(key).text());
        return;
    case Once_per_window<Find_key>::Outcome::kTaken:
        break;
    }
    m_sd.send(std::get<0>(key), offer_entry_locked(offered, m_deployment.offer_ttl));
}

void Someip_transport::on_offer_locked(const Udp_peer& from, const sd::Entry& entry)
{
    const Service_deployment* d = deployment_by_id(entry.service, entry.instance);
    if (!d || d->major != entry.major) {
        return;
    }
    if (!listed(*d, from) || (d->provider_sd_port != 0 && from.port != d->provider_sd_port)) {
        m_faults.record(Fault::kUnlistedSender, "offer from " + from.text());
        return;
    }
    const Instance_address address{d->interface, d->instance};
    if (entry.ttl == 0) {
        stop_remote_locked(address);
        return;
    }
    learn_peer_locked(from, entry.ttl);
    const std::optional<Udp_peer> endpoint = named_endpoint(*d, entry);
    if (!endpoint) {
        return;
    }
    const Udp_peer data = *endpoint;
    const auto expiry = m_now() + std::chrono::seconds(entry.ttl);
    auto known = m_remote.find(address);
    if (known != m_remote.end() && known->second.data == data) {
        Remote& remote = known->second;
        remote.expiry = expiry;
        const bool back = !remote.offered;  // offered again after a StopOffer
        // A connection that ended is made again when a subscription needs it.
        const bool reconnect = d->protocol == Protocol::kTcp && !remote.connection && has_subscriptions_locked(address);
        if (back) {
            remote.offered = true;
            m_offerOrder[address.service].push_back(address.instance);
            report_locked(address.service);
        }
        if (reconnect) {
            connect_locked(remote);
        }
        if ((back || reconnect) && has_subscriptions_locked(address)) {
            subscribe_remote_locked(address, m_deployment.offer_ttl);
        }
        return;
    }
    if (known != m_remote.end()) {
        withdraw_locked(address);  // the provider came back elsewhere
    }
    m_remote[address] = Remote{d, data, from, expiry, nullptr, true, {}};
    m_offerOrder[address.service].push_back(address.instance);
    report_locked(address.service);
    if (has_subscriptions_locked(address)) {
        subscribe_remote_locked(address, m_deployment.offer_ttl);
    }
}

bool Someip_transport::may_change(const Offered::Subscriber& subscriber, const Udp_peer& from) const
{
    // Anyone on a listed address can name a consumer's endpoint (`ss -tn` shows it): only the SD
    // endpoint that made a subscription renews or ends it. A deployed SD peer may take over one that
    // another sender made for its endpoint, so that no one can hold a consumer's subscription first.
    return subscriber.sd == from || (m_sd.deploys(from) && !m_sd.deploys(subscriber.sd));
}

void Someip_transport::on_subscribe_locked(const Udp_peer& from, const sd::Entry& entry)
{
    const Service_deployment* d = deployment_by_id(entry.service, entry.instance);
    if (!d) {
        return;  // nothing deployed: no answer to whoever the sender claims to be
    }
    if (!listed(*d, from)) {
        m_faults.record(Fault::kUnlistedSender, "subscription from " + from.text());
        return;
    }
    const auto it = m_offered.find({d->interface, d->instance});
    const std::optional<Udp_peer> endpoint = named_endpoint(*d, entry);
    const Udp_peer named = endpoint.value_or(Udp_peer{});
    bool usable = it != m_offered.end() && entry.eventgroup == d->eventgroup && endpoint.has_value();
    const Udp_peer subscriber = usable ? named : Udp_peer{};
    Offered::Accepted* connection = nullptr;
    if (usable && it->second.listener) {
        accept_locked(it->second);  // a TCP subscriber connects before it subscribes
        const auto found = it->second.connection_from(subscriber);
        connection = found == it->second.connections.end() ? nullptr : &*found;
        usable = connection != nullptr;
    }
    if (!usable) {
        nack_subscription_locked(from, entry, named);
        return;
    }
    subscribe_locked(from, entry, *d, it->second, subscriber, connection);
}

void Someip_transport::nack_subscription_locked(const Udp_peer& from, const sd::Entry& entry, const Udp_peer& named)
{
    if (entry.ttl == 0) {
        return;
    }
    switch (m_nacked.take({from, entry.service, entry.instance, named}, m_now(), offer_period(m_deployment) / 2)) {
    case Once_per_window<Nack_key>::Outcome::kRecent:
        return;  // refused a moment ago
    case Once_per_window<Nack_key>::Outcome::kFull:
        m_faults.record(Fault::kNacksFull, "subscription from " + from.text());
        return;
    case Once_per_window<Nack_key>::Outcome::kTaken:
        break;
    }
    sd::Entry nack = subscription_ack(entry);
    nack.ttl = 0;
    m_sd.send(from, nack);
}

void Someip_transport::subscribe_locked(const Udp_peer& from, const sd::Entry& entry, const Service_deployment& d,
                                        Offered& offered, const Udp_peer& subscriber, Offered::Accepted* connection)
{
    auto& subscribers = offered.subscribers;
    const auto existing = std::find_if(subscribers.begin(), subscribers.end(),
                                       [&](const auto& s) { return s.second.peer == subscriber; });
    if (existing != subscribers.end() && !may_change(existing->second, from)) {
        m_faults.record(Fault::kUnlistedSender, "subscription from " + from.text() + " made by " +
                                                    existing->second.sd.text());
        return;
    }
    if (entry.ttl == 0) {
        if (existing != subscribers.end()) {
            subscribers.erase(existing);
        }
        return;
    }
    if (existing == subscribers.end() && subscribers.size() >= kMaxSubscribers) {
        m_faults.record(Fault::kSubscribersFull, "subscription from " + from.text());
        nack_subscription_locked(from, entry, subscriber);
        return;
    }
    m_sd.send(from, subscription_ack(entry));
    learn_peer_locked(from, entry.ttl);
    if (connection && m_sd.deploys(from)) {
        connection->listed = true;  // a consumer the deployment names
    }
    const auto expiry = m_now() + std::chrono::seconds(entry.ttl);
    if (existing != subscribers.end()) {
        existing->second.expiry = expiry;  // a renewal, or a deployed SD peer taking it over
        existing->second.sd = from;
        return;
    }
    const transport::Subscriber_id id = m_nextId++;
    subscribers.emplace(id, Offered::Subscriber{subscriber, from, expiry});
    for (std::uint16_t event = 0; event < d.event_ids.size(); ++event) {
        enqueue_locked([provider = offered.provider, event, id] { provider->on_subscribe(event, id); });
    }
}

}  // namespace vo::com::someip
