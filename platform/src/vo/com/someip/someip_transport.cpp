#include "vo/com/someip/someip_transport.h"

#include "vo/com/cpp_binding/logger.h"
#include "vo/com/exceptions.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace vo::com::someip {
namespace {

using transport::Bytes;
using transport::Instance_address;

constexpr auto kPollStep = std::chrono::milliseconds(20);

bool names(const std::string& filter, const std::string& instance) { return filter == "*" || filter == instance; }

bool listed(const Service_deployment& d, const Udp_peer& from)
{
    const std::string text = from.text();
    const std::string address = text.substr(0, text.find(':'));
    if (d.peers.empty()) {
        return address == d.address;
    }
    return std::find(d.peers.begin(), d.peers.end(), address) != d.peers.end();
}

/// Return codes from the wire in the binding's terms. A refusal of the SOME/IP layer is an ERROR
/// without payload with one of the protocol's codes; those become the binding's transport codes.
/// Every other code (an application error, with its payload) comes back unchanged.
std::uint8_t binding_code(std::uint8_t wire_code, std::size_t payload_size)
{
    if (payload_size != 0) {
        return wire_code;
    }
    switch (wire_code) {
    case E_UNKNOWN_SERVICE: return transport::kUnknownService;
    case E_UNKNOWN_METHOD: return transport::kUnknownMethod;
    case E_TIMEOUT: return transport::kTimeout;
    case E_MALFORMED_MESSAGE: return transport::kMalformedMessage;
    case E_NOT_READY:
    case E_NOT_REACHABLE: return transport::kServiceNotAvailable;
    default: return wire_code > E_OK && wire_code <= E_WRONG_MESSAGE_TYPE ? static_cast<std::uint8_t>(transport::kNotOk) : wire_code;
    }
}

template <typename Ids>
std::optional<std::uint16_t> index_of(const Ids& ids, std::uint16_t id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(it - ids.begin());
}

/// Offers and subscriptions are renewed well within their TTL.
std::chrono::milliseconds offer_period(const Deployment& d)
{
    return std::chrono::milliseconds(std::int64_t{d.offer_ttl} * 1000 / 3);
}

std::uint8_t protocol_code(const Service_deployment& d)
{
    return d.protocol == Protocol::kUdp ? sd::kProtocolUdp : sd::kProtocolTcp;
}

Known_service known(const Service_deployment& d)
{
    Known_service k;
    k.major = d.major;
    k.methods.insert(d.method_ids.begin(), d.method_ids.end());
    k.events.insert(d.event_ids.begin(), d.event_ids.end());
    return k;
}

}  // namespace

Someip_transport::Someip_transport(Deployment deployment, Now now)
    : m_deployment(std::move(deployment)),
      m_now(std::move(now)),
      m_sd(m_deployment.sd.address, m_deployment.sd.port),
      m_client(m_deployment.sd.address, 0),
      m_faults("transport"),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wake < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    for (const Sd_endpoint& peer : m_deployment.sd_peers) {
        if (const auto ip = parse_ipv4(peer.address)) {
            m_sdPeers.push_back({*ip, peer.port});
        }
    }
    m_nextOffer = m_now() + offer_period(m_deployment);  // offer() and subscribe() send at once
    m_receiver = std::thread([this] { run(); });
}

Someip_transport::~Someip_transport()
{
    close();
    ::close(m_wake);
}

bool Someip_transport::Offered::send_to(const Udp_peer& peer, const Bytes& message) const
{
    if (socket) {
        return socket->send_to(peer, message);
    }
    for (const auto& accepted : connections) {
        if (accepted.connection->remote() == peer) {
            return accepted.connection->send(message);
        }
    }
    return false;
}

void Someip_transport::enqueue_locked(std::function<void()> delivery)
{
    m_queue.push_back(std::move(delivery));
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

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

transport::Watch_id Someip_transport::watch(const std::string& service, const std::string& instance_filter,
                                            transport::Availability_handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const transport::Watch_id id = m_nextId++;
    if (m_closed) {
        return id;
    }
    const Watch& watch = m_watches.emplace(id, Watch{service, instance_filter, handler}).first->second;
    enqueue_locked([handler, list = instances_locked(service, instance_filter)] { handler(list); });
    send_finds_locked(watch);
    return id;
}

void Someip_transport::send_finds_locked(const Watch& watch)
{
    for (const Service_deployment& d : m_deployment.services) {
        if (d.interface == watch.service && names(watch.filter, d.instance)) {
            sd::Entry find;
            find.type = sd::kFindService;
            find.service = d.service_id;
            find.instance = d.instance_id;
            find.major = d.major;
            find.ttl = m_deployment.offer_ttl;
            send_sd_to_peers_locked(find);
        }
    }
}

void Someip_transport::unwatch(transport::Watch_id id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watches.erase(id);
}

bool Someip_transport::is_available(const Instance_address& address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_remote.find(address);
    return it != m_remote.end() && it->second.offered;
}

std::size_t Someip_transport::subscriber_count(const Instance_address& address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_offered.find(address);
    return it == m_offered.end() ? 0 : it->second.subscribers.size();
}

std::size_t Someip_transport::learnt_sd_peer_count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = m_now();
    const auto peers = m_learntPeers.members();
    return static_cast<std::size_t>(
        std::count_if(peers.begin(), peers.end(), [&](const Udp_peer& p) { return m_learntPeers.contains(p, now); }));
}

std::size_t Someip_transport::connection_count(const Instance_address& address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_offered.find(address);
    return it == m_offered.end() ? 0 : it->second.connections.size();
}

sd::Entry Someip_transport::offer_entry_locked(const Offered& offered, std::uint32_t ttl) const
{
    const Service_deployment& d = *offered.deployment;
    sd::Entry offer;
    offer.type = sd::kOfferService;
    offer.service = d.service_id;
    offer.instance = d.instance_id;
    offer.major = d.major;
    offer.minor = d.minor;
    offer.ttl = ttl;
    offer.endpoints = {{offered.local().address, protocol_code(d), offered.local().port}};
    return offer;
}

void Someip_transport::send_sd_locked(const Udp_peer& peer, const sd::Entry& entry)
{
    sd::Message message;
    message.entries = {entry};
    m_sd.send_to(peer, make_message(sd::header(m_sdSessions.next()), sd::write(message)));
}

void Someip_transport::send_sd_to_peers_locked(const sd::Entry& entry)
{
    for (const Udp_peer& peer : m_sdPeers) {
        send_sd_locked(peer, entry);
    }
    const auto now = m_now();
    for (const Udp_peer& peer : m_learntPeers.members()) {
        if (m_learntPeers.contains(peer, now)) {
            send_sd_locked(peer, entry);
        }
    }
}

void Someip_transport::offer(const Instance_address& address, std::shared_ptr<transport::Provider> provider)
{
    const Service_deployment* d = m_deployment.find(address.service, address.instance);
    if (!d) {
        throw Invalid_argument_exception("instance " + address.instance + " of " + address.service +
                                         " is not deployed on SOME/IP");
    }
    Offered offered{d, std::move(provider), nullptr, nullptr, {}, {}};
    if (d->protocol == Protocol::kUdp) {
        offered.socket = std::make_shared<Udp_socket>(d->address, d->port);
    } else {
        offered.listener = std::make_shared<Tcp_listener>(d->address, d->port);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) {
        return;
    }
    if (!m_offered.emplace(address, std::move(offered)).second) {
        throw Invalid_argument_exception("instance " + address.instance + " of " + address.service +
                                         " is offered already");
    }
    const Offered& added = m_offered.at(address);
    send_sd_to_peers_locked(offer_entry_locked(added, m_deployment.offer_ttl));
    const auto now = m_now();
    for (const Find_key& key : m_waiting.members()) {
        if (std::get<1>(key) == d->service_id && std::get<2>(key) == d->instance_id) {
            if (m_waiting.contains(key, now)) {
                answer_find_locked(key, added, now);
            }
            m_waiting.erase(key);
        }
    }
    enqueue_locked([] {});  // wakes the receiver to poll the new socket
}

void Someip_transport::stop_offer(const Instance_address& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_offered.find(address);
    if (it == m_offered.end()) {
        return;
    }
    send_sd_to_peers_locked(offer_entry_locked(it->second, 0));
    for (const auto& accepted : it->second.connections) {
        accepted.connection->reset();
    }
    m_offered.erase(it);
}

void Someip_transport::send_notification_locked(const Offered& offered, std::uint16_t event,
                                                const std::vector<Udp_peer>& peers, const Bytes& payload)
{
    Header h;
    h.service = offered.deployment->service_id;
    h.method = offered.deployment->event_ids[event];
    h.session = m_sessions.next();
    h.interface_version = offered.deployment->major;
    const Bytes message = make_message(h, payload);
    for (const Udp_peer& peer : peers) {
        offered.send_to(peer, message);
    }
}

void Someip_transport::notify(const Instance_address& address, std::uint16_t event, std::uint32_t status, Bytes payload)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_offered.find(address);
    if (it == m_offered.end() || status != 0 || event >= it->second.deployment->event_ids.size()) {
        return;
    }
    std::vector<Udp_peer> peers;
    for (const auto& [id, subscriber] : it->second.subscribers) {
        peers.push_back(subscriber.peer);
    }
    send_notification_locked(it->second, event, peers, payload);
}

void Someip_transport::notify_one(const Instance_address& address, std::uint16_t event,
                                  transport::Subscriber_id subscriber, std::uint32_t status, Bytes payload)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_offered.find(address);
    if (it == m_offered.end() || status != 0 || event >= it->second.deployment->event_ids.size()) {
        return;
    }
    const auto found = it->second.subscribers.find(subscriber);
    if (found != it->second.subscribers.end()) {
        send_notification_locked(it->second, event, {found->second.peer}, payload);
    }
}

void Someip_transport::connect_locked(Remote& remote)
{
    if (remote.deployment->protocol != Protocol::kTcp || remote.connection) {
        return;
    }
    const auto now = m_now();
    if (m_unreached.recent(remote.data, now)) {
        return;  // tried a moment ago
    }
    try {
        remote.connection = std::make_shared<Tcp_connection>(m_deployment.sd.address, remote.data, remote.deployment->limits());
    } catch (const std::exception& e) {
        if (m_unreached.take(remote.data, now, offer_period(m_deployment) / 2) ==
            Once_per_window<Udp_peer>::Outcome::kTaken) {
            cpp_binding::logger().write(ara::log::LogLevel::kWarn, std::string("SOME/IP transport: ") + e.what());
        }
    }
}

bool Someip_transport::send_to_remote_locked(const Remote& remote, const Bytes& message)
{
    if (remote.deployment->protocol == Protocol::kUdp) {
        return m_client.send_to(remote.data, message);
    }
    return remote.connection && remote.connection->send(message);
}

void Someip_transport::subscribe_remote_locked(const Instance_address& address, std::uint32_t ttl)
{
    const auto it = m_remote.find(address);
    if (it == m_remote.end()) {
        return;
    }
    const Remote& remote = it->second;
    const Udp_peer local = remote.deployment->protocol == Protocol::kUdp
                               ? m_client.local()
                               : (remote.connection ? remote.connection->local() : Udp_peer{});
    if (local.port == 0) {
        return;  // no connection to take the notifications
    }
    sd::Entry subscribe;
    subscribe.type = sd::kSubscribeEventgroup;
    subscribe.service = remote.deployment->service_id;
    subscribe.instance = remote.deployment->instance_id;
    subscribe.major = remote.deployment->major;
    subscribe.eventgroup = remote.deployment->eventgroup;
    subscribe.ttl = ttl;
    subscribe.endpoints = {{local.address, protocol_code(*remote.deployment), local.port}};
    send_sd_locked(remote.sd, subscribe);
}

bool Someip_transport::has_subscriptions_locked(const Instance_address& address) const
{
    return std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                       [&](const auto& s) { return s.second.address == address; });
}

transport::Subscriber_id Someip_transport::subscribe(const Instance_address& address, std::uint16_t event,
                                                     std::weak_ptr<transport::Consumer> consumer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const transport::Subscriber_id id = m_nextId++;
    if (m_closed) {
        return id;
    }
    const bool first = !has_subscriptions_locked(address);
    m_subscriptions.emplace(id, Subscription{address, event, std::move(consumer)});
    if (first) {
        subscribe_remote_locked(address, m_deployment.offer_ttl);
    }
    return id;
}

void Someip_transport::unsubscribe(transport::Subscriber_id id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_subscriptions.find(id);
    if (it == m_subscriptions.end()) {
        return;
    }
    const Instance_address address = it->second.address;
    m_subscriptions.erase(it);
    if (!has_subscriptions_locked(address)) {
        subscribe_remote_locked(address, 0);
    }
}

void Someip_transport::request(const Instance_address& address, std::uint16_t method, Bytes payload,
                               transport::Reply_handler reply)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) {
        lock.unlock();
        if (reply) {
            reply(transport::kServiceNotAvailable, {});
        }
        return;
    }
    const auto it = m_remote.find(address);
    const bool available = it != m_remote.end() && it->second.offered;
    if (!available || method >= it->second.deployment->method_ids.size()) {
        if (reply) {
            const std::uint8_t code = !available ? transport::kServiceNotAvailable : transport::kUnknownMethod;
            enqueue_locked([reply, code] { reply(code, {}); });
        }
        return;
    }
    const Service_deployment& d = *it->second.deployment;
    Header h;
    h.service = d.service_id;
    h.method = d.method_ids[method];
    h.session = m_sessions.next();
    h.interface_version = d.major;
    h.message_type = static_cast<std::uint8_t>(reply ? Message_type::kRequest : Message_type::kRequestNoReturn);
    if (reply) {
        complete_locked(h.session, transport::kServiceNotAvailable, {});  // a call 65535 sessions old
        m_calls[h.session] = Pending_call{address, std::move(reply), m_now() + d.reply_time_limit};
    }
    if (!send_to_remote_locked(it->second, make_message(h, payload)) && m_calls.count(h.session)) {
        complete_locked(h.session, transport::kServiceNotAvailable, {});
    }
}

void Someip_transport::complete_locked(std::uint16_t session, std::uint8_t code, Bytes payload)
{
    const auto it = m_calls.find(session);
    if (it == m_calls.end()) {
        return;
    }
    enqueue_locked([reply = std::move(it->second.reply), code, payload = std::move(payload)] { reply(code, payload); });
    m_calls.erase(it);
}

void Someip_transport::fail_calls_locked(const Instance_address& address)
{
    std::vector<std::uint16_t> orphaned;
    for (const auto& [session, call] : m_calls) {
        if (call.address == address) {
            orphaned.push_back(session);
        }
    }
    for (std::uint16_t session : orphaned) {
        complete_locked(session, transport::kServiceNotAvailable, {});
    }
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
    if (ttl == 0 || std::find(m_sdPeers.begin(), m_sdPeers.end(), peer) != m_sdPeers.end()) {
        return;
    }
    const auto now = m_now();
    const auto lifetime = std::min<std::chrono::seconds>(std::chrono::seconds(ttl), kLearntPeerLifetime);
    if (!m_learntPeers.keep(peer, now + lifetime, now)) {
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
    send_sd_locked(std::get<0>(key), offer_entry_locked(offered, m_deployment.offer_ttl));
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
    const std::uint8_t protocol = protocol_code(*d);
    const auto endpoint = std::find_if(entry.endpoints.begin(), entry.endpoints.end(),
                                       [&](const sd::Endpoint& e) { return e.protocol == protocol; });
    if (endpoint == entry.endpoints.end()) {
        return;
    }
    const Udp_peer data{endpoint->address, endpoint->port};
    const auto expiry = m_now() + std::chrono::seconds(entry.ttl);
    auto known = m_remote.find(address);
    if (known != m_remote.end() && known->second.data == data) {
        Remote& remote = known->second;
        remote.expiry = expiry;
        const bool back = !remote.offered;  // offered again after a StopOffer
        const bool unconnected = d->protocol == Protocol::kTcp && !remote.connection;
        if (back) {
            remote.offered = true;
            m_offerOrder[address.service].push_back(address.instance);
            report_locked(address.service);
        }
        if (unconnected) {
            connect_locked(remote);
        }
        if ((back || unconnected) && has_subscriptions_locked(address)) {
            subscribe_remote_locked(address, m_deployment.offer_ttl);
        }
        return;
    }
    if (known != m_remote.end()) {
        withdraw_locked(address);  // the provider came back elsewhere
    }
    Remote& remote = m_remote[address] = Remote{d, data, from, expiry, nullptr, true};
    connect_locked(remote);
    m_offerOrder[address.service].push_back(address.instance);
    report_locked(address.service);
    if (has_subscriptions_locked(address)) {
        subscribe_remote_locked(address, m_deployment.offer_ttl);
    }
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
    sd::Entry ack = entry;
    ack.type = sd::kSubscribeEventgroupAck;
    ack.endpoints.clear();
    const auto it = m_offered.find({d->interface, d->instance});
    const std::uint8_t protocol = protocol_code(*d);
    const auto endpoint = std::find_if(entry.endpoints.begin(), entry.endpoints.end(),
                                       [&](const sd::Endpoint& e) { return e.protocol == protocol; });
    const auto nack = [&] {
        if (entry.ttl == 0) {
            return;
        }
        const Udp_peer named = endpoint == entry.endpoints.end() ? Udp_peer{} : Udp_peer{endpoint->address, endpoint->port};
        switch (m_nacked.take({from, entry.service, entry.instance, named}, m_now(), offer_period(m_deployment) / 2)) {
        case Once_per_window<Nack_key>::Outcome::kRecent:
            return;  // refused a moment ago
        case Once_per_window<Nack_key>::Outcome::kFull:
            m_faults.record(Fault::kNacksFull, "subscription from " + from.text());
            return;
        case Once_per_window<Nack_key>::Outcome::kTaken:
            break;
        }
        ack.ttl = 0;
        send_sd_locked(from, ack);
    };
    bool usable = it != m_offered.end() && entry.eventgroup == d->eventgroup && endpoint != entry.endpoints.end();
    const Udp_peer subscriber = usable ? Udp_peer{endpoint->address, endpoint->port} : Udp_peer{};
    Accepted* connection = nullptr;
    if (usable && it->second.listener) {
        accept_locked(it->second);  // a TCP subscriber connects before it subscribes
        auto& connections = it->second.connections;
        const auto found = std::find_if(connections.begin(), connections.end(),
                                        [&](const Accepted& a) { return a.connection->remote() == subscriber; });
        connection = found == connections.end() ? nullptr : &*found;
        usable = connection != nullptr;
    }
    if (!usable) {
        nack();
        return;
    }
    auto& subscribers = it->second.subscribers;
    const auto existing = std::find_if(subscribers.begin(), subscribers.end(),
                                       [&](const auto& s) { return s.second.peer == subscriber; });
    if (entry.ttl == 0) {
        if (existing != subscribers.end()) {
            subscribers.erase(existing);
        }
        return;
    }
    if (existing == subscribers.end() && subscribers.size() >= kMaxSubscribers) {
        m_faults.record(Fault::kSubscribersFull, "subscription from " + from.text());
        nack();
        return;
    }
    send_sd_locked(from, ack);
    learn_peer_locked(from, entry.ttl);
    if (connection && std::find(m_sdPeers.begin(), m_sdPeers.end(), from) != m_sdPeers.end()) {
        connection->listed = true;  // a consumer the deployment names
    }
    const auto expiry = m_now() + std::chrono::seconds(entry.ttl);
    if (existing != subscribers.end()) {
        existing->second.expiry = expiry;  // a renewal
        return;
    }
    const transport::Subscriber_id id = m_nextId++;
    subscribers.emplace(id, Subscriber{subscriber, expiry});
    for (std::uint16_t event = 0; event < d->event_ids.size(); ++event) {
        enqueue_locked([provider = it->second.provider, event, id] { provider->on_subscribe(event, id); });
    }
}

void Someip_transport::on_requests_locked(const Offered& offered, const Screened& screened, const Send_back& back)
{
    for (const auto& reply : screened.replies) {
        back(reply);
    }
    const Service_deployment& d = *offered.deployment;
    for (const Message_view& view : screened.accepted) {
        const std::uint16_t method = *index_of(d.method_ids, view.header.method);
        transport::Reply_function reply;
        if (wants_reply(view.header)) {
            auto once = std::make_shared<std::once_flag>();
            reply = [back, header = view.header, once](std::uint8_t code, Bytes payload) {
                std::call_once(*once, [&] {
                    Header h = header;
                    h.message_type = static_cast<std::uint8_t>(code == 0 ? Message_type::kResponse : Message_type::kError);
                    h.return_code = code;
                    back(make_message(h, payload));
                });
            };
        }
        enqueue_locked([provider = offered.provider, method, session = view.header.session,
                        payload = Bytes(view.payload, view.payload + view.payload_size), reply] {
            provider->on_request(method, session, payload, reply);
        });
    }
}

Service_table Someip_transport::consumer_table_locked(const Udp_peer& from) const
{
    Service_table table;
    for (const auto& [address, remote] : m_remote) {
        if (remote.data == from) {
            table[remote.deployment->service_id] = known(*remote.deployment);
        }
    }
    return table;
}

void Someip_transport::on_replies_and_events_locked(const Udp_peer& from, const Screened& screened)
{
    for (const Message_view& view : screened.accepted) {
        const Bytes payload(view.payload, view.payload + view.payload_size);
        if (view.header.type() != Message_type::kNotification) {
            const std::uint8_t code = view.header.type() == Message_type::kResponse ? static_cast<std::uint8_t>(transport::kOk)
                                                                                      : binding_code(view.header.return_code, view.payload_size);
            complete_locked(view.header.session, code, payload);
            continue;
        }
        for (const auto& [address, remote] : m_remote) {
            if (!(remote.data == from) || remote.deployment->service_id != view.header.service) {
                continue;
            }
            const std::uint16_t event = *index_of(remote.deployment->event_ids, view.header.method);
            for (const auto& [id, s] : m_subscriptions) {
                if (s.address == address && s.event == event) {
                    enqueue_locked([consumer = s.consumer, payload] {
                        if (const auto c = consumer.lock()) {
                            c->on_event(0, payload);
                        }
                    });
                }
            }
        }
    }
}

void Someip_transport::read_provider_datagram(const Instance_address& address, const std::shared_ptr<Udp_socket>& socket)
{
    auto got = socket->receive(std::chrono::milliseconds(0));
    if (!got) {
        return;
    }
    const Udp_peer from = got->first;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_offered.find(address);
    if (it == m_offered.end() || it->second.socket != socket) {
        return;
    }
    const Service_deployment& d = *it->second.deployment;
    const Screened screened = screen_datagram(got->second.data(), got->second.size(), d.message_limit,
                                              {{d.service_id, known(d)}}, Role::kProvider, from.text(), m_faults);
    on_requests_locked(it->second, screened, [socket, from](const Bytes& m) { return socket->send_to(from, m); });
}

bool Someip_transport::read_stream(Tcp_connection& connection, std::vector<std::vector<std::uint8_t>>& messages)
{
    Fault fault = Fault::kNone;
    switch (connection.read(messages, fault)) {
    case Tcp_connection::Read_result::kOpen:
        return true;
    case Tcp_connection::Read_result::kFault:
        m_faults.record(fault, "from " + connection.remote().text() + ", connection reset");
        connection.reset();
        return false;
    case Tcp_connection::Read_result::kClosed:
        return false;
    }
    return false;
}

void Someip_transport::read_provider_stream(const Instance_address& address,
                                            const std::shared_ptr<Tcp_connection>& connection)
{
    std::vector<std::vector<std::uint8_t>> messages;
    const bool open = read_stream(*connection, messages);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_offered.find(address);
    if (it == m_offered.end()) {
        return;
    }
    auto& connections = it->second.connections;
    const auto accepted = std::find_if(connections.begin(), connections.end(),
                                       [&](const Accepted& a) { return a.connection == connection; });
    if (accepted == connections.end()) {
        return;  // closed meanwhile
    }
    if (!messages.empty()) {
        accepted->heard = m_now();
    }
    const Service_deployment& d = *it->second.deployment;
    const Service_table table{{d.service_id, known(d)}};
    const std::string from = connection->remote().text();
    for (const auto& message : messages) {
        on_requests_locked(it->second, screen_message(message, table, Role::kProvider, from, m_faults),
                           [connection](const Bytes& m) { return connection->send(m); });
    }
    if (!open) {
        drop_connection_locked(it->second, accepted);
    }
}

void Someip_transport::read_consumer_stream(const Instance_address& address,
                                            const std::shared_ptr<Tcp_connection>& connection)
{
    std::vector<std::vector<std::uint8_t>> messages;
    const bool open = read_stream(*connection, messages);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_remote.find(address);
    if (it == m_remote.end() || it->second.connection != connection) {
        return;
    }
    const Udp_peer from = connection->remote();
    const Service_table table = consumer_table_locked(from);
    for (const auto& message : messages) {
        on_replies_and_events_locked(from, screen_message(message, table, Role::kConsumer, from.text(), m_faults));
    }
    if (!open) {
        // No reply can come any more; the instance stays listed until its offer ends or runs out,
        // and a renewed offer connects again.
        it->second.connection.reset();
        fail_calls_locked(address);
    }
}

std::vector<Someip_transport::Reader> Someip_transport::readers_locked()
{
    std::vector<Reader> readers{
        {m_sd.descriptor(),
         [this] {
             if (auto got = m_sd.receive(std::chrono::milliseconds(0))) {
                 on_sd(got->first, got->second);
             }
         }},
        {m_client.descriptor(), [this] {
             if (auto got = m_client.receive(std::chrono::milliseconds(0))) {
                 std::lock_guard<std::mutex> lock(m_mutex);
                 const Screened screened =
                     screen_datagram(got->second.data(), got->second.size(), kDefaultMessageLimit,
                                     consumer_table_locked(got->first), Role::kConsumer, got->first.text(), m_faults);
                 on_replies_and_events_locked(got->first, screened);
             }
         }}};
    for (const auto& [address, offered] : m_offered) {
        if (offered.socket) {
            readers.push_back({offered.socket->descriptor(),
                               [this, address = address, socket = offered.socket] { read_provider_datagram(address, socket); }});
            continue;
        }
        readers.push_back({offered.listener->descriptor(), [this, address = address, listener = offered.listener] {
                               std::lock_guard<std::mutex> lock(m_mutex);
                               const auto it = m_offered.find(address);
                               if (it != m_offered.end() && it->second.listener == listener) {
                                   accept_locked(it->second);
                               }
                           }});
        for (const auto& accepted : offered.connections) {
            readers.push_back({accepted.connection->descriptor(),
                               [this, address = address, connection = accepted.connection] {
                                   read_provider_stream(address, connection);
                               }});
        }
    }
    for (const auto& [address, remote] : m_remote) {
        if (remote.connection) {
            readers.push_back({remote.connection->descriptor(), [this, address = address, c = remote.connection] {
                                   read_consumer_stream(address, c);
                               }});
        }
    }
    return readers;
}

void Someip_transport::run_timers_locked(Clock::time_point now)
{
    std::vector<std::uint16_t> late;
    for (const auto& [session, call] : m_calls) {
        if (call.deadline <= now) {
            late.push_back(session);
        }
    }
    for (std::uint16_t session : late) {
        complete_locked(session, transport::kTimeout, {});
    }
    std::vector<Instance_address> expired;
    for (const auto& [address, remote] : m_remote) {
        if (remote.expiry <= now) {
            expired.push_back(address);
        }
    }
    for (const auto& address : expired) {
        withdraw_locked(address);
    }
    for (auto& [address, offered] : m_offered) {
        expire_offered_locked(offered, now);
    }
    m_learntPeers.expire(now);
    m_answered.expire(now);
    m_waiting.expire(now);
    m_nacked.expire(now);
    m_unreached.expire(now);
    if (now >= m_nextOffer) {
        m_nextOffer = now + offer_period(m_deployment);
        for (const auto& [address, offered] : m_offered) {
            send_sd_to_peers_locked(offer_entry_locked(offered, m_deployment.offer_ttl));
        }
        for (const auto& [address, remote] : m_remote) {
            if (remote.offered && has_subscriptions_locked(address)) {
                subscribe_remote_locked(address, m_deployment.offer_ttl);
            }
        }
        // A provider answers a Find once and renews its offers only to the peers it knows: the
        // Finds are renewed as well, so that one that knows nothing of this process keeps its
        // instances listed here.
        for (const auto& [id, watch] : m_watches) {
            send_finds_locked(watch);
        }
    }
}

void Someip_transport::accept_locked(Offered& offered)
{
    static constexpr Connection_limits kLimits{kMaxConnections, kMaxConnectionsPerAddress};
    for (auto& connection : offered.listener->accept_all(offered.deployment->limits(), &m_buffers)) {
        std::vector<Held_connection> held;
        held.reserve(offered.connections.size());
        for (const Accepted& a : offered.connections) {
            held.push_back({a.connection->remote().address, a.listed});
        }
        const Admission admission = admit(held, connection->remote().address, kLimits);
        if (admission.gives_way) {
            const auto oldest = offered.connections.begin() + static_cast<std::ptrdiff_t>(*admission.gives_way);
            m_faults.record(Fault::kConnectionsFull, "from " + oldest->connection->remote().text());
            drop_connection_locked(offered, oldest);
        }
        if (!admission.admitted) {
            m_faults.record(Fault::kConnectionsFull, "from " + connection->remote().text());
            connection->reset();
            continue;
        }
        offered.connections.push_back({std::move(connection), m_now(), false});
    }
}

void Someip_transport::drop_connection_locked(Offered& offered, std::vector<Accepted>::iterator accepted)
{
    const Udp_peer peer = accepted->connection->remote();
    accepted->connection->reset();
    offered.connections.erase(accepted);
    for (auto s = offered.subscribers.begin(); s != offered.subscribers.end();) {
        s = s->second.peer == peer ? offered.subscribers.erase(s) : std::next(s);
    }
}

void Someip_transport::expire_offered_locked(Offered& offered, Clock::time_point now)
{
    auto& connections = offered.connections;
    const auto by_peer = [&](const Udp_peer& peer) {
        return std::find_if(connections.begin(), connections.end(),
                            [&](const Accepted& a) { return a.connection->remote() == peer; });
    };
    // A subscription keeps its connection busy: the connection is idle from the subscription's end.
    for (auto s = offered.subscribers.begin(); s != offered.subscribers.end();) {
        const auto a = by_peer(s->second.peer);
        if (a != connections.end()) {
            a->heard = std::max(a->heard, std::min(now, s->second.expiry));
        }
        s = s->second.expiry <= now ? offered.subscribers.erase(s) : std::next(s);
    }
    for (auto a = connections.begin(); a != connections.end();) {
        if (now - a->heard < kIdleConnectionTimeout) {
            ++a;
            continue;
        }
        m_faults.record(Fault::kIdleConnection, "from " + a->connection->remote().text());
        const auto at = a - connections.begin();
        drop_connection_locked(offered, a);
        a = connections.begin() + at;
    }
}

void Someip_transport::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_closed) {
        std::vector<Reader> readers = readers_locked();
        std::deque<std::function<void()>> deliveries;
        deliveries.swap(m_queue);
        m_delivering = !deliveries.empty();
        lock.unlock();
        for (auto& delivery : deliveries) {
            try {
                delivery();
            } catch (const std::exception& e) {
                cpp_binding::logger().write(ara::log::LogLevel::kError,
                                            std::string("SOME/IP transport: a callback failed: ") + e.what());
            }
        }
        lock.lock();
        m_finished += deliveries.size();
        m_delivering = false;
        if (m_queue.empty()) {
            m_idle.notify_all();
        } else {
            continue;
        }
        lock.unlock();

        std::vector<pollfd> polls{{m_wake, POLLIN, 0}};
        for (const Reader& reader : readers) {
            polls.push_back({reader.fd, POLLIN, 0});
        }
        ::poll(polls.data(), polls.size(), static_cast<int>(kPollStep.count()));
        std::uint64_t drained = 0;
        [[maybe_unused]] const auto read = ::read(m_wake, &drained, sizeof drained);
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (polls[1 + i].revents & (POLLIN | POLLHUP | POLLERR)) {
                readers[i].on_readable();
            }
        }
        lock.lock();
        run_timers_locked(m_now());
    }
}

void Someip_transport::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return;
        }
        for (const auto& [address, offered] : m_offered) {
            send_sd_to_peers_locked(offer_entry_locked(offered, 0));
        }
        m_closed = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }
    if (m_receiver.joinable()) {
        m_receiver.join();
    }
    std::map<std::uint16_t, Pending_call> calls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.swap(m_calls);
        m_offered.clear();
        m_remote.clear();
        m_watches.clear();
        m_subscriptions.clear();
        m_queue.clear();
        m_idle.notify_all();
    }
    for (auto& [session, call] : calls) {
        call.reply(transport::kServiceNotAvailable, {});
    }
}

std::uint64_t Someip_transport::wait_until_idle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (std::this_thread::get_id() != m_receiver.get_id()) {
        m_idle.wait(lock, [this] { return m_closed || (m_queue.empty() && !m_delivering); });
    }
    return m_finished;
}

}  // namespace vo::com::someip
