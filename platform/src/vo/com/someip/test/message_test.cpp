// The SOME/IP message layer: header codec, sessions, datagram splitting, TCP framing, SD codec.
#include "vo/com/someip/framing.h"
#include "vo/com/someip/header.h"
#include "vo/com/someip/sd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace vo::com::someip;
using Bytes = std::vector<std::uint8_t>;

Header request_header()
{
    Header h;
    h.service = 0x1234;
    h.method = 0x0421;
    h.client = 0x0007;
    h.session = 0xBEEF;
    h.interface_version = 3;
    h.message_type = static_cast<std::uint8_t>(Message_type::kRequest);
    return h;
}

TEST(Someip_header, writes_big_endian_and_reads_back)
{
    const Bytes message = make_message(request_header(), Bytes{0xAA, 0xBB});
    const Bytes expected{0x12, 0x34, 0x04, 0x21, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x07,
                         0xBE, 0xEF, 0x01, 0x03, 0x00, 0x00, 0xAA, 0xBB};
    EXPECT_EQ(message, expected);
    const Header back = read_header(message.data());
    EXPECT_EQ(back.service, 0x1234);
    EXPECT_EQ(back.method, 0x0421);
    EXPECT_EQ(back.length, 10u);
    EXPECT_EQ(back.session, 0xBEEF);
    EXPECT_EQ(back.payload_size(), 2u);
    EXPECT_EQ(back.type(), Message_type::kRequest);
}

TEST(Someip_header, sessions_run_from_one_and_wrap_to_one)
{
    Session_counter sessions;
    EXPECT_EQ(sessions.next(), 1);
    for (int i = 2; i < 0xFFFF; ++i) {
        sessions.next();
    }
    EXPECT_EQ(sessions.next(), 0xFFFF);
    EXPECT_EQ(sessions.next(), 1);
}

TEST(Someip_framing, splits_messages_back_to_back_in_one_datagram)
{
    Bytes datagram = make_message(request_header(), Bytes{1, 2, 3});
    const Bytes second = make_message(request_header(), Bytes{});
    datagram.insert(datagram.end(), second.begin(), second.end());
    const Split_result split = split_datagram(datagram.data(), datagram.size(), kDefaultMessageLimit);
    ASSERT_EQ(split.fault, Fault::kNone);
    ASSERT_EQ(split.messages.size(), 2u);
    EXPECT_EQ(split.messages[0].payload_size, 3u);
    EXPECT_EQ(split.messages[0].payload[2], 3);
    EXPECT_EQ(split.messages[1].payload_size, 0u);
}

TEST(Someip_framing, keeps_the_messages_before_a_truncated_one)
{
    Bytes datagram = make_message(request_header(), Bytes{1});
    const Bytes second = make_message(request_header(), Bytes{1, 2, 3, 4});
    datagram.insert(datagram.end(), second.begin(), second.end() - 1);
    const Split_result split = split_datagram(datagram.data(), datagram.size(), kDefaultMessageLimit);
    EXPECT_EQ(split.messages.size(), 1u);
    EXPECT_EQ(split.fault, Fault::kLengthPastData);
    ASSERT_TRUE(split.faulty_header.has_value());
}

TEST(Someip_framing, tcp_frames_a_stream_fed_byte_by_byte)
{
    Bytes stream = make_message(request_header(), Bytes(100, 7));
    const Bytes second = make_message(request_header(), Bytes{9});
    stream.insert(stream.end(), second.begin(), second.end());
    Tcp_framer framer(kDefaultMessageLimit);
    std::vector<Bytes> messages;
    for (std::uint8_t byte : stream) {
        ASSERT_EQ(framer.feed(&byte, 1, messages), Fault::kNone);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].size(), kHeaderSize + 100);
    EXPECT_EQ(messages[1], second);
    EXPECT_EQ(framer.buffered(), 0u);
}

TEST(Someip_framing, tcp_hands_over_at_most_the_messages_asked_for_and_keeps_the_rest_in_order)
{
    Bytes stream;
    for (std::uint8_t i = 0; i < 5; ++i) {
        const Bytes one = make_message(request_header(), Bytes{i});
        stream.insert(stream.end(), one.begin(), one.end());
    }
    stream.resize(stream.size() - 1);  // the last one not yet whole
    Tcp_framer framer(kDefaultMessageLimit);
    std::vector<Bytes> messages;
    ASSERT_EQ(framer.feed(stream.data(), stream.size(), messages, 2), Fault::kNone);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(framer.ready());
    ASSERT_EQ(framer.feed(nullptr, 0, messages, 2), Fault::kNone);
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_FALSE(framer.ready()) << "the last message is not whole";
    const std::uint8_t last = 4;
    ASSERT_EQ(framer.feed(&last, 1, messages, 2), Fault::kNone);
    ASSERT_EQ(messages.size(), 5u);
    for (std::uint8_t i = 0; i < 5; ++i) {
        EXPECT_EQ(messages[i].back(), i);
    }
    EXPECT_EQ(framer.buffered(), 0u);
}

TEST(Someip_framing, tcp_refuses_a_length_over_the_limit_before_its_bytes_arrive)
{
    Tcp_framer framer(64 * 1024);
    Bytes head = make_message(request_header(), Bytes{});
    head[4] = 0x00;
    head[5] = 0x01;  // 65 544 bytes announced
    std::vector<Bytes> messages;
    EXPECT_EQ(framer.feed(head.data(), 8, messages), Fault::kOverLimit);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(framer.buffered(), 0u);
}

/// A request of method `method` announcing `payload` bytes, of which only the header is given.
Bytes announced(std::uint16_t method, std::size_t payload)
{
    Header h = request_header();
    h.method = method;
    return make_message(h, Bytes(payload, 0));
}

TEST(Someip_framing, tcp_limits_each_id_to_its_own_and_other_ids_to_the_fallback)
{
    const Message_limits limits(256, {{0x0001, 64}, {0x8001, 128}});
    const struct {
        std::uint16_t method;
        std::size_t payload;
        Fault fault;
    } cases[] = {
        {0x0001, 48, Fault::kNone},       {0x0001, 49, Fault::kOverLimit},  {0x8001, 112, Fault::kNone},
        {0x8001, 113, Fault::kOverLimit}, {0x0002, 240, Fault::kNone},      {0x0002, 241, Fault::kOverLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " with " + std::to_string(c.payload));
        Tcp_framer framer(limits);
        const Bytes message = announced(c.method, c.payload);
        std::vector<Bytes> messages;
        EXPECT_EQ(framer.feed(message.data(), 8, messages), c.fault) << "refused on its first 8 bytes";
        if (c.fault == Fault::kNone) {
            EXPECT_EQ(framer.feed(message.data() + 8, message.size() - 8, messages), Fault::kNone);
            EXPECT_EQ(messages.size(), 1u);
        }
    }
}

TEST(Someip_framing, tcp_framers_hold_unfinished_messages_within_a_shared_budget_and_give_it_back)
{
    Buffer_budget budget(3000);
    const Bytes message = announced(0x0001, 2000);
    std::vector<Bytes> messages;
    {
        Tcp_framer first(kDefaultMessageLimit, &budget);
        Tcp_framer second(kDefaultMessageLimit, &budget);
        ASSERT_EQ(first.feed(message.data(), 1500, messages), Fault::kNone);
        EXPECT_EQ(budget.held(), 1500u);
        ASSERT_EQ(second.feed(message.data(), 1000, messages), Fault::kNone);
        EXPECT_EQ(budget.held(), 2500u);
        EXPECT_EQ(second.feed(message.data() + 1000, 501, messages), Fault::kBuffersFull);
        EXPECT_EQ(second.buffered(), 0u);
        EXPECT_EQ(budget.held(), 1500u) << "the refused framer's share comes back";
        ASSERT_EQ(first.feed(message.data() + 1500, message.size() - 1500, messages), Fault::kNone);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(budget.held(), 0u) << "a whole message is no longer held";
        ASSERT_EQ(first.feed(message.data(), 100, messages), Fault::kNone);
        EXPECT_EQ(budget.held(), 100u);
    }
    EXPECT_EQ(budget.held(), 0u) << "a framer that goes gives its share back";
}

TEST(Someip_framing, the_limit_counts_the_whole_message)
{
    const Bytes message = make_message(request_header(), Bytes(48, 0));
    EXPECT_EQ(split_datagram(message.data(), message.size(), 64).fault, Fault::kNone);
    EXPECT_EQ(split_datagram(message.data(), message.size(), 63).fault, Fault::kOverLimit);
}

sd::Message offer_and_subscribe()
{
    sd::Message message;
    sd::Entry offer;
    offer.type = sd::kOfferService;
    offer.service = 0x1234;
    offer.instance = 1;
    offer.major = 3;
    offer.minor = 2;
    offer.ttl = 3;
    offer.endpoints = {{0x7F000001, sd::kProtocolUdp, 30501}, {0x7F000001, sd::kProtocolTcp, 30502}};
    sd::Entry subscribe;
    subscribe.type = sd::kSubscribeEventgroup;
    subscribe.service = 0x1234;
    subscribe.instance = 1;
    subscribe.major = 3;
    subscribe.ttl = 3;
    subscribe.eventgroup = 0x0010;
    subscribe.endpoints = {{0x7F000001, sd::kProtocolUdp, 40000}};
    message.entries = {offer, subscribe};
    return message;
}

TEST(Someip_sd, writes_entries_with_endpoint_options_and_reads_them_back)
{
    const sd::Message message = offer_and_subscribe();
    const Bytes payload = sd::write(message);
    ASSERT_EQ(payload.size(), 12u + 2 * 16 + 3 * 12);
    EXPECT_EQ(payload[8], sd::kOfferService);
    EXPECT_EQ(payload[8 + 3], 0x20);  // two options in the first run
    EXPECT_EQ(payload[24 + 1], 2);  // the subscription names option 2
    sd::Message back;
    ASSERT_EQ(sd::parse(payload.data(), payload.size(), back), Fault::kNone);
    EXPECT_EQ(back.flags, sd::kFlagUnicast);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0], message.entries[0]);
    EXPECT_EQ(back.entries[1], message.entries[1]);
}

TEST(Someip_sd, a_full_entry_splits_its_endpoints_into_two_runs)
{
    sd::Message message;
    sd::Entry offer;
    offer.type = sd::kOfferService;
    for (std::uint16_t port = 1; port <= 20; ++port) {
        offer.endpoints.push_back({0x7F000001, sd::kProtocolUdp, port});
    }
    message.entries = {offer};
    const Bytes payload = sd::write(message);
    sd::Message back;
    ASSERT_EQ(sd::parse(payload.data(), payload.size(), back), Fault::kNone);
    EXPECT_EQ(back.entries.at(0), offer);
}

}  // namespace
