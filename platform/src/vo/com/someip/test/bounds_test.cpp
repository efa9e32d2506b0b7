// What outside senders can make the transport hold and send: which SD entries teach it a peer, the
// bound and age of the peers learnt, a Find answered once, and the number and idle time of the TCP
// connections of an offered instance. The transport runs on a clock of the test's; every wait has
// a generous limit.
#include "vo/com/someip/someip_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using namespace vo::com::someip;
using namespace vo::com::transport;
using namespace std::chrono_literals;
using Clock = Someip_transport::Clock;

constexpr auto kLimit = 10s;
const char* const kProvided = "test::Provided";
const char* const kConsumed = "test::Consumed";
constexpr std::uint16_t kProvidedId = 0x4242;
constexpr std::uint16_t kConsumedId = 0x4343;
constexpr std::uint32_t kTtl = 5;

/// The transport's clock: stands still until the test moves it.
struct Test_clock {
    const Clock::time_point start = Clock::now();
    std::atomic<std::int64_t> elapsed_ms{0};

    Someip_transport::Now function()
    {
        return [this] { return start + std::chrono::milliseconds(elapsed_ms.load()); };
    }
    void set(std::chrono::milliseconds t) { elapsed_ms = t.count(); }
};

bool eventually(const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + kLimit;
    while (!done() && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

struct Echo_provider : Provider {
    void on_request(std::uint16_t, std::uint16_t, const Bytes& request, Reply_function reply) override
    {
        if (reply) {
            reply(0, request);
        }
    }
    void on_subscribe(std::uint16_t, Subscriber_id) override {}
};

Service_deployment service(const char* interface, std::uint16_t id, Protocol protocol)
{
    Service_deployment s;
    s.interface = interface;
    s.instance = "1";
    s.service_id = id;
    s.instance_id = 1;
    s.major = 2;
    s.protocol = protocol;
    s.event_ids = {0x8001};
    s.eventgroup = 1;
    s.method_ids = {0x0001};
    s.peers = {"127.0.0.1"};
    return s;
}

/// This process provides one instance and consumes another; `sd_peer` is the one SD peer its
/// deployment names.
Deployment deployment(std::uint16_t sd_peer, Protocol provided = Protocol::kUdp)
{
    Deployment d;
    d.offer_ttl = 3;  // an offer period of one second
    d.sd_peers = {{"127.0.0.1", sd_peer}};
    d.services = {service(kProvided, kProvidedId, provided), service(kConsumed, kConsumedId, Protocol::kUdp)};
    return d;
}

Bytes sd_datagram(std::vector<sd::Entry> entries)
{
    sd::Message message;
    message.entries = std::move(entries);
    return make_message(sd::header(1), sd::write(message));
}

sd::Entry entry(std::uint8_t type, std::uint16_t service_id, std::uint32_t ttl, const Udp_peer& endpoint = {},
                std::uint8_t protocol = sd::kProtocolUdp)
{
    sd::Entry e;
    e.type = type;
    e.service = service_id;
    e.instance = 1;
    e.major = 2;
    e.minor = 0;
    e.ttl = ttl;
    e.eventgroup = 1;
    if (endpoint.port != 0) {
        e.endpoints = {{endpoint.address, protocol, endpoint.port}};
    }
    return e;
}

/// A UDP socket of the test that plays an SD peer and reads what the transport sends it.
struct Sd_peer {
    explicit Sd_peer(const char* address = "127.0.0.1") : socket(address, 0) {}

    /// The entries of every datagram that has come, up to the first of type `until` when given.
    std::vector<sd::Entry> read(std::optional<std::uint8_t> until = std::nullopt, std::chrono::milliseconds wait = 0ms)
    {
        std::vector<sd::Entry> entries;
        const auto deadline = Clock::now() + (until ? std::chrono::milliseconds(kLimit) : wait);
        for (;;) {
            const auto got = socket.receive(until ? 50ms : 0ms);
            if (!got) {
                if (Clock::now() >= deadline) {
                    return entries;
                }
                continue;
            }
            sd::Message message;
            const auto& d = got->second;
            if (d.size() < kHeaderSize || sd::parse(d.data() + kHeaderSize, d.size() - kHeaderSize, message) != Fault::kNone) {
                continue;
            }
            for (const auto& e : message.entries) {
                entries.push_back(e);
                if (until && e.type == *until) {
                    return entries;
                }
            }
        }
    }
    std::size_t offers_read() { return count_offers(read()); }
    static std::size_t count_offers(const std::vector<sd::Entry>& entries)
    {
        return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const sd::Entry& e) {
            return e.type == sd::kOfferService && e.service == kProvidedId && e.ttl != 0;
        }));
    }

    Udp_socket socket;
};

/// The deployment's SD peer: subscribes over the wire and waits for the acknowledgement, so that
/// everything the transport sent before has been sent.
void barrier(Sd_peer& peer, Someip_transport& transport)
{
    peer.socket.send_to(transport.sd_endpoint(),
                        sd_datagram({entry(sd::kSubscribeEventgroup, kProvidedId, 1000, peer.socket.local())}));
    peer.read(sd::kSubscribeEventgroupAck);
}

/// Lets one offer period pass on the transport's clock and returns when its renewals are out.
void next_period(Test_clock& clock, std::chrono::milliseconds to, Sd_peer& deployed, Someip_transport& transport)
{
    clock.set(to);
    ASSERT_GT(Sd_peer::count_offers(deployed.read(sd::kOfferService)), 0u);
    barrier(deployed, transport);
}

struct Learning_case {
    const char* name;
    const char* sender;  ///< the sender's address
    std::vector<sd::Entry> (*entries)(const Udp_peer& sender);
    std::size_t answers;  ///< entries sent back at once
    bool learnt;
};

const Learning_case kLearning[] = {
    {"no_entries", "127.0.0.1", [](const Udp_peer&) { return std::vector<sd::Entry>{}; }, 0, false},
    {"find_of_the_offered_instance", "127.0.0.1",
     [](const Udp_peer&) { return std::vector<sd::Entry>{entry(sd::kFindService, kProvidedId, 3)}; }, 1, false},
    {"find_of_an_undeployed_service", "127.0.0.1",
     [](const Udp_peer&) { return std::vector<sd::Entry>{entry(sd::kFindService, 0x7777, 3)}; }, 0, false},
    {"offer_of_an_undeployed_service", "127.0.0.1",
     [](const Udp_peer& s) { return std::vector<sd::Entry>{entry(sd::kOfferService, 0x7777, kTtl, s)}; }, 0, false},
    {"offer_from_an_unlisted_address", "127.0.0.2",
     [](const Udp_peer& s) { return std::vector<sd::Entry>{entry(sd::kOfferService, kConsumedId, kTtl, s)}; }, 0, false},
    {"offer_of_another_major_version", "127.0.0.1",
     [](const Udp_peer& s) {
         auto e = entry(sd::kOfferService, kConsumedId, kTtl, s);
         e.major = 9;
         return std::vector<sd::Entry>{e};
     },
     0, false},
    {"stop_offer", "127.0.0.1",
     [](const Udp_peer& s) { return std::vector<sd::Entry>{entry(sd::kOfferService, kConsumedId, 0, s)}; }, 0, false},
    {"subscription_of_an_undeployed_service", "127.0.0.1",
     [](const Udp_peer& s) { return std::vector<sd::Entry>{entry(sd::kSubscribeEventgroup, 0x7777, kTtl, s)}; }, 0,
     false},
    {"subscription_from_an_unlisted_address", "127.0.0.2",
     [](const Udp_peer& s) { return std::vector<sd::Entry>{entry(sd::kSubscribeEventgroup, kProvidedId, kTtl, s)}; },
     0, false},
    {"offer_of_a_deployed_instance", "127.0.0.1",
     [](const Udp_peer& s) { return std::vector<sd::Entry>{entry(sd::kOfferService, kConsumedId, kTtl, s)}; }, 0, true},
    {"subscription_of_the_offered_instance", "127.0.0.1",
     [](const Udp_peer& s) { return std::vector<sd::Entry>{entry(sd::kSubscribeEventgroup, kProvidedId, kTtl, s)}; },
     1, true},
};

void PrintTo(const Learning_case& c, std::ostream* os) { *os << c.name; }

class Sd_peer_learning : public ::testing::TestWithParam<Learning_case> {};

TEST_P(Sd_peer_learning, only_entries_of_deployed_instances_from_listed_senders_teach_a_peer_for_their_ttl)
{
    const Learning_case& c = GetParam();
    Test_clock clock;
    Sd_peer deployed;
    Someip_transport transport(deployment(deployed.socket.local().port), clock.function());
    transport.offer({kProvided, "1"}, std::make_shared<Echo_provider>());
    barrier(deployed, transport);

    Sd_peer sender(c.sender);
    transport.receive_sd(sender.socket.local(), sd_datagram(c.entries(sender.socket.local())));
    EXPECT_EQ(sender.read(std::nullopt, 100ms).size(), c.answers);  // sent before receive_sd returned
    EXPECT_EQ(transport.learnt_sd_peer_count(), c.learnt ? 1u : 0u);

    next_period(clock, 1500ms, deployed, transport);
    EXPECT_EQ(sender.offers_read(), c.learnt ? 1u : 0u) << "renewed offers go to learnt peers only";

    // The peer is forgotten when its entry's TTL has run out, and gets no more offers.
    next_period(clock, std::chrono::seconds(kTtl) + 500ms, deployed, transport);
    EXPECT_EQ(transport.learnt_sd_peer_count(), 0u);
    sender.read();
    next_period(clock, std::chrono::seconds(kTtl) + 1600ms, deployed, transport);
    EXPECT_EQ(sender.offers_read(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Entries, Sd_peer_learning, ::testing::ValuesIn(kLearning),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sd_peers, the_peers_learnt_are_bounded_and_the_table_takes_new_ones_once_old_ones_expired)
{
    Test_clock clock;
    Sd_peer deployed;
    Someip_transport transport(deployment(deployed.socket.local().port), clock.function());
    const std::size_t senders = Someip_transport::kMaxLearntSdPeers + 36;
    for (std::uint16_t i = 0; i < senders; ++i) {
        const Udp_peer sender{0x7F000001, static_cast<std::uint16_t>(61000 + i)};
        transport.receive_sd(sender, sd_datagram({entry(sd::kOfferService, kConsumedId, kTtl, sender)}));
    }
    EXPECT_EQ(transport.learnt_sd_peer_count(), Someip_transport::kMaxLearntSdPeers);
    EXPECT_EQ(transport.faults().count(Fault::kSdPeersFull), 36u);

    clock.set(std::chrono::seconds(kTtl) + 1s);
    const Udp_peer late{0x7F000001, 62000};
    transport.receive_sd(late, sd_datagram({entry(sd::kOfferService, kConsumedId, kTtl, late)}));
    EXPECT_EQ(transport.learnt_sd_peer_count(), 1u);
    EXPECT_EQ(transport.faults().count(Fault::kSdPeersFull), 36u);
}

TEST(Sd_peers, a_find_is_answered_once_also_when_the_offer_comes_later_and_a_flood_only_up_to_the_bound)
{
    Test_clock clock;
    Sd_peer deployed;
    Someip_transport transport(deployment(deployed.socket.local().port), clock.function());
    const Bytes find = sd_datagram({entry(sd::kFindService, kProvidedId, 3)});
    Sd_peer early;  // its Find comes before the offer and is answered by it
    transport.receive_sd(early.socket.local(), find);
    EXPECT_EQ(Sd_peer::count_offers(early.read(std::nullopt, 100ms)), 0u);
    transport.offer({kProvided, "1"}, std::make_shared<Echo_provider>());
    EXPECT_EQ(Sd_peer::count_offers(early.read(std::nullopt, 100ms)), 1u);
    Sd_peer finder;
    transport.receive_sd(finder.socket.local(), find);
    transport.receive_sd(finder.socket.local(), find);
    EXPECT_EQ(Sd_peer::count_offers(finder.read(std::nullopt, 200ms)), 1u);
    clock.set(600ms);  // half an offer period later the same Find is answered again
    transport.receive_sd(finder.socket.local(), find);
    EXPECT_EQ(Sd_peer::count_offers(finder.read(std::nullopt, 200ms)), 1u);

    for (std::uint16_t i = 0; i < Someip_transport::kMaxAnsweredFinds + 44; ++i) {
        transport.receive_sd({0x7F000001, static_cast<std::uint16_t>(61000 + i)}, find);
    }
    EXPECT_EQ(transport.faults().count(Fault::kFindAnswersFull), 45u);  // the finder's answer still counts
    EXPECT_EQ(transport.learnt_sd_peer_count(), 0u);
}

TEST(Subscribers, an_instance_takes_a_bounded_number_and_refuses_more_with_a_nack)
{
    Test_clock clock;
    Sd_peer deployed;
    Someip_transport transport(deployment(deployed.socket.local().port), clock.function());
    const Instance_address address{kProvided, "1"};
    transport.offer(address, std::make_shared<Echo_provider>());
    Sd_peer sender;
    for (std::uint16_t i = 0; i < Someip_transport::kMaxSubscribers + 6; ++i) {
        const Udp_peer endpoint{0x7F000001, static_cast<std::uint16_t>(61000 + i)};
        transport.receive_sd(sender.socket.local(),
                             sd_datagram({entry(sd::kSubscribeEventgroup, kProvidedId, kTtl, endpoint)}));
    }
    EXPECT_EQ(transport.subscriber_count(address), Someip_transport::kMaxSubscribers);
    EXPECT_EQ(transport.faults().count(Fault::kSubscribersFull), 6u);
    const auto answers = sender.read(std::nullopt, 100ms);
    ASSERT_EQ(answers.size(), Someip_transport::kMaxSubscribers + 6);
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](const sd::Entry& e) { return e.ttl == 0; }), 6);
}

/// A raw TCP client of the offered instance.
std::unique_ptr<Tcp_connection> connect(const Udp_peer& endpoint)
{
    return std::make_unique<Tcp_connection>("127.0.0.1", endpoint, kDefaultMessageLimit);
}

/// True once `connection` has been reset or closed by the other side.
bool ended(Tcp_connection& connection)
{
    return eventually([&] {
        std::vector<std::vector<std::uint8_t>> messages;
        Fault fault = Fault::kNone;
        return connection.read(messages, fault) != Tcp_connection::Read_result::kOpen;
    });
}

TEST(Tcp_connections, are_capped_per_port_and_closed_when_idle_unless_they_carry_a_subscription)
{
    Test_clock clock;
    Sd_peer deployed;
    Someip_transport transport(deployment(deployed.socket.local().port, Protocol::kTcp), clock.function());
    const Instance_address address{kProvided, "1"};
    transport.offer(address, std::make_shared<Echo_provider>());
    const auto offers = deployed.read(sd::kOfferService);
    ASSERT_FALSE(offers.empty());
    ASSERT_EQ(offers.back().endpoints.size(), 1u);
    const Udp_peer endpoint{offers.back().endpoints[0].address, offers.back().endpoints[0].port};

    std::vector<std::unique_ptr<Tcp_connection>> clients;
    for (std::size_t i = 0; i < Someip_transport::kMaxConnections; ++i) {
        clients.push_back(connect(endpoint));
    }
    ASSERT_TRUE(eventually([&] { return transport.connection_count(address) == Someip_transport::kMaxConnections; }));
    auto refused = connect(endpoint);
    EXPECT_TRUE(ended(*refused));
    EXPECT_EQ(transport.faults().count(Fault::kConnectionsFull), 1u);
    EXPECT_EQ(transport.connection_count(address), Someip_transport::kMaxConnections);

    // Client 1 subscribes for 100 s; client 0 calls a method at 20 s.
    Sd_peer subscriber;
    transport.receive_sd(subscriber.socket.local(), sd_datagram({entry(sd::kSubscribeEventgroup, kProvidedId, 100,
                                                                       clients[1]->local(), sd::kProtocolTcp)}));
    ASSERT_EQ(subscriber.read(sd::kSubscribeEventgroupAck).back().ttl, 100u);
    clock.set(20s);
    Header h;
    h.service = kProvidedId;
    h.method = 0x0001;
    h.interface_version = 2;
    h.message_type = static_cast<std::uint8_t>(Message_type::kRequest);
    ASSERT_TRUE(clients[0]->send(make_message(h, Bytes{1, 2})));
    std::vector<std::vector<std::uint8_t>> replies;
    ASSERT_TRUE(eventually([&] {
        Fault fault = Fault::kNone;
        clients[0]->read(replies, fault);
        return !replies.empty();
    }));

    clock.set(31s);
    ASSERT_TRUE(eventually([&] { return transport.connection_count(address) == 2; }));
    EXPECT_TRUE(ended(*clients[2]));
    EXPECT_EQ(transport.faults().count(Fault::kIdleConnection), Someip_transport::kMaxConnections - 2);
    clock.set(51s);
    ASSERT_TRUE(eventually([&] { return transport.connection_count(address) == 1; }));
    EXPECT_TRUE(ended(*clients[0]));
    // The subscription runs out at 100 s; its connection is idle from then on.
    clock.set(101s);
    ASSERT_TRUE(eventually([&] { return transport.subscriber_count(address) == 0; }));
    EXPECT_EQ(transport.connection_count(address), 1u);
    clock.set(131s);
    ASSERT_TRUE(eventually([&] { return transport.connection_count(address) == 0; }));
    EXPECT_TRUE(ended(*clients[1]));
}

}  // namespace
