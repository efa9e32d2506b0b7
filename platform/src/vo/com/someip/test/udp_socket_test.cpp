// Loopback UDP: kernel-chosen ports, a request refused by the checks gets its ERROR reply back
// over the wire, several messages in one datagram.
#include "vo/com/someip/screen.h"
#include "vo/com/someip/udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace vo::com::someip;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// An upper bound only: receive returns as soon as a datagram is there, so the length costs time
// only when the test fails.
constexpr auto kGenerousWait = 5000ms;

TEST(Someip_udp, binds_to_loopback_on_a_port_the_kernel_chooses)
{
    Udp_socket a("127.0.0.1", 0);
    Udp_socket b("127.0.0.1", 0);
    EXPECT_EQ(a.local().address, 0x7F000001u);
    EXPECT_NE(a.local().port, 0);
    // Both sockets are open at once on the same address, so the kernel cannot give them the same
    // port.
    EXPECT_NE(a.local().port, b.local().port);
    EXPECT_THROW(Udp_socket("not an address", 0), std::system_error);
    EXPECT_FALSE(parse_ipv4("127.0.0.256").has_value());
}

TEST(Someip_udp, a_refused_request_is_answered_over_the_wire_and_a_good_one_passes)
{
    Udp_socket provider("127.0.0.1", 0);
    Udp_socket consumer("127.0.0.1", 0);
    Header request;
    request.service = 0x1234;
    request.method = 0x0001;
    request.interface_version = 1;
    request.session = 9;
    request.message_type = static_cast<std::uint8_t>(Message_type::kRequest);
    Bytes datagram = make_message(request, Bytes{7});
    // The header is reused with a method that the service table below does not list. Both messages
    // then travel in one datagram, so the checks must split it and judge each message alone.
    request.method = 0x0005;
    const Bytes unknown = make_message(request, Bytes{});
    datagram.insert(datagram.end(), unknown.begin(), unknown.end());
    ASSERT_TRUE(consumer.send_to(provider.local(), datagram));

    const auto got = provider.receive(kGenerousWait);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first, consumer.local());
    Fault_counters counters("provider");
    const Service_table services{{0x1234, Known_service{1, {0x0001}, {}}}};
    const Screened out = screen_datagram(got->second.data(), got->second.size(), kDefaultMessageLimit, services,
                                         Role::kProvider, got->first.text(), counters);
    // One message goes each way: method 0x0001 is accepted, and 0x0005 yields a ready reply that
    // only needs sending back to the peer it came from.
    ASSERT_EQ(out.accepted.size(), 1u);
    ASSERT_EQ(out.replies.size(), 1u);
    ASSERT_TRUE(provider.send_to(got->first, out.replies[0]));

    const auto reply = consumer.receive(kGenerousWait);
    ASSERT_TRUE(reply.has_value());
    // The error reply is a bare header without payload.
    ASSERT_EQ(reply->second.size(), kHeaderSize);
    const Header h = read_header(reply->second.data());
    EXPECT_EQ(h.type(), Message_type::kError);
    EXPECT_EQ(h.return_code, E_UNKNOWN_METHOD);
    // The session of the refused request comes back, which lets a caller match the error to its
    // call.
    EXPECT_EQ(h.session, 9);
    EXPECT_EQ(counters.count(Fault::kUnknownMethod), 1u);
}

TEST(Someip_udp, receive_returns_empty_after_its_wait)
{
    Udp_socket quiet("127.0.0.1", 0);
    EXPECT_FALSE(quiet.receive(1ms).has_value());
}

}  // namespace
