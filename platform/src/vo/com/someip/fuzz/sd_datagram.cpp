// Fuzz target: SD datagrams with their senders into one transport that offers an instance on UDP
// and one on TCP and consumes a third. The input is a run of records: one byte (the sender's
// address 127.0.0.1 to 127.0.0.4 in the low two bits, the time that passes before it in quarter
// seconds in the others), the sender's port (two bytes), the datagram's length (two bytes) and the
// datagram. Only 127.0.0.1 and 127.0.0.2 are listed; ports lie above 61000, where no one listens.
// Whatever comes, the peers learnt and the subscribers stay within their bounds, and a sender no
// deployment lists teaches no peer.
#include "vo/com/someip/someip_transport.h"
#include "vo/com/someip/someip_transport_hooks.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vo::com::someip;
using namespace vo::com::transport;
using Clock = Someip_transport::Clock;

std::atomic<std::int64_t> g_elapsed_ms{0};

struct Quiet_provider : Provider {
    void on_request(std::uint16_t, std::uint16_t, const Bytes&, Reply_function reply) override
    {
        if (reply) {
            reply(0, {});
        }
    }
    void on_subscribe(std::uint16_t, Subscriber_id) override {}
};

struct Setup {
    Setup() : sink("127.0.0.1", 0), transport(deployment(sink.local().port), now)
    {
        transport.offer(udp, std::make_shared<Quiet_provider>());
        transport.offer(tcp, std::make_shared<Quiet_provider>());
    }
    static Deployment deployment(std::uint16_t sd_peer)
    {
        std::string services;
        for (const char* s : {R"("fuzz::Udp", "service_id": 16962, "protocol": "udp")",
                              R"("fuzz::Tcp", "service_id": 16963, "protocol": "tcp")",
                              R"("fuzz::Consumed", "service_id": 17219, "protocol": "udp")"}) {
            services += std::string(services.empty() ? "" : ",") + R"({"interface": )" + s +
                        R"(, "instance": "1", "instance_id": 1, "major": 1, "minor": 0, "port": 0,
                        "events": [32769, 32770], "eventgroup": 1, "methods": [1],
                        "peers": ["127.0.0.1", "127.0.0.2"]})";
        }
        return parse_deployment(R"({"sd": {"address": "127.0.0.1", "port": 0}, "sd_peers": [{"address": "127.0.0.1", "port": )" +
                                std::to_string(sd_peer) + R"(}], "services": [)" + services + "]}");
    }
    static Clock::time_point now() { return Clock::time_point{} + std::chrono::milliseconds(g_elapsed_ms.load()); }

    const Instance_address udp{"fuzz::Udp", "1"};
    const Instance_address tcp{"fuzz::Tcp", "1"};
    Udp_socket sink;  // the deployment's SD peer; never read
    Someip_transport transport;
};

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    Someip_transport& transport = setup.transport;
    std::size_t at = 0;
    while (size - at >= 5) {
        const std::uint8_t head = data[at];
        const Udp_peer sender{0x7F000001u + (head & 3u),
                              static_cast<std::uint16_t>(61000 + (((data[at + 1] << 8) | data[at + 2]) % 4096))};
        const std::size_t length = std::min<std::size_t>((data[at + 3] << 8) | data[at + 4], size - at - 5);
        at += 5;
        g_elapsed_ms += (head >> 2) * 250;
        const std::size_t learnt = test_hooks(transport).learnt_sd_peer_count();
        test_hooks(transport).receive_sd(sender, std::vector<std::uint8_t>(data + at, data + at + length));
        at += length;
        const std::size_t now_learnt = test_hooks(transport).learnt_sd_peer_count();
        check(now_learnt <= Someip_transport::kMaxLearntSdPeers);
        check((head & 3u) < 2 || now_learnt <= learnt);
        check(test_hooks(transport).subscriber_count(setup.udp) <= Someip_transport::kMaxSubscribers);
        check(test_hooks(transport).connection_count(setup.tcp) == 0);
    }
    return 0;
}
