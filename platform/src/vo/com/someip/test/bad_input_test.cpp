// Bad input on the wire: each case its fault, counter and log line, and one ERROR reply with the
// matching return code when it is a request; seeded random mutations of valid messages.
#include "ara/log/capture.h"
#include "vo/com/someip/framing.h"
#include "vo/com/someip/screen.h"
#include "vo/com/someip/sd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <utility>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vo::com::someip;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kService = 0x1234;
constexpr std::uint16_t kMethod = 0x0001;
constexpr std::uint16_t kEvent = 0x8001;

const Service_table& services()
{
    static const Service_table table{{kService, Known_service{3, {kMethod}, {kEvent}}}};
    return table;
}

Header valid_request()
{
    Header h;
    h.service = kService;
    h.method = kMethod;
    h.client = 0x0002;
    h.session = 0x0005;
    h.interface_version = 3;
    h.message_type = static_cast<std::uint8_t>(Message_type::kRequest);
    return h;
}

struct Manual_clock {
    std::chrono::steady_clock::time_point now{};
    Fault_counters::Now function()
    {
        return [this] { return now; };
    }
};

struct Case {
    const char* name;
    Bytes (*make)();
    Fault fault;
    std::optional<std::uint8_t> reply;  // return code of the ERROR reply, if one is due
};

Bytes with(void (*edit)(Header&))
{
    Header h = valid_request();
    edit(h);
    return make_message(h, Bytes{1, 2, 3, 4});
}

const Case kCases[] = {
    {"shorter than the header", [] { return Bytes(15, 0); }, Fault::kShorterThanHeader, std::nullopt},
    {"length past the datagram",
     [] {
         Bytes m = make_message(valid_request(), Bytes{1, 2, 3, 4});
         m[7] = 40;
         return m;
     },
     Fault::kLengthPastData, E_MALFORMED_MESSAGE},
    {"length below the counted header",
     [] {
         Bytes m = make_message(valid_request(), Bytes{});
         m[7] = 7;
         return m;
     },
     Fault::kLengthPastData, E_MALFORMED_MESSAGE},
    {"length over the limit", [] { return make_message(valid_request(), Bytes(200, 0)); }, Fault::kOverLimit,
     E_MALFORMED_MESSAGE},
    {"protocol version 2", [] { return with([](Header& h) { h.protocol_version = 2; }); }, Fault::kProtocolVersion,
     E_WRONG_PROTOCOL_VERSION},
    {"unknown service", [] { return with([](Header& h) { h.service = 0x4321; }); }, Fault::kUnknownService,
     E_UNKNOWN_SERVICE},
    {"unknown method", [] { return with([](Header& h) { h.method = 0x0002; }); }, Fault::kUnknownMethod,
     E_UNKNOWN_METHOD},
    {"event id as a method", [] { return with([](Header& h) { h.method = kEvent; }); }, Fault::kUnknownMethod,
     E_UNKNOWN_METHOD},
    {"interface version 4", [] { return with([](Header& h) { h.interface_version = 4; }); },
     Fault::kInterfaceVersion, E_WRONG_INTERFACE_VERSION},
    {"notification to a provider",
     [] { return with([](Header& h) { h.message_type = static_cast<std::uint8_t>(Message_type::kNotification); }); },
     Fault::kMessageType, std::nullopt},
    {"unknown message type", [] { return with([](Header& h) { h.message_type = 0x20; }); }, Fault::kMessageType,
     std::nullopt},
    {"fire-and-forget to an unknown method",
     [] {
         return with([](Header& h) {
             h.method = 0x0009;
             h.message_type = static_cast<std::uint8_t>(Message_type::kRequestNoReturn);
         });
     },
     Fault::kUnknownMethod, std::nullopt},
};

TEST(Someip_bad_input, each_case_is_refused_counted_logged_and_answered_as_it_should)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ara::log::testing::CaptureSink sink;
        Manual_clock clock;
        Fault_counters counters("test", clock.function());
        const Bytes bytes = c.make();
        const Screened out = screen_datagram(bytes.data(), bytes.size(), 128, services(), Role::kProvider,
                                             "127.0.0.1:1", counters);
        EXPECT_TRUE(out.accepted.empty());
        EXPECT_EQ(counters.count(c.fault), 1u);
        EXPECT_EQ(counters.total(), 1u);
        const auto texts = sink.texts("ACOM");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(fault_info(c.fault).text), std::string::npos) << texts[0];
        if (!c.reply) {
            EXPECT_TRUE(out.replies.empty());
            continue;
        }
        ASSERT_EQ(out.replies.size(), 1u);
        const Header reply = read_header(out.replies[0].data());
        const Header request = read_header(bytes.data());
        EXPECT_EQ(reply.type(), Message_type::kError);
        EXPECT_EQ(reply.return_code, *c.reply);
        EXPECT_EQ(reply.service, request.service);
        EXPECT_EQ(reply.method, request.method);
        EXPECT_EQ(reply.session, request.session);
        EXPECT_EQ(reply.protocol_version, kProtocolVersion);
        EXPECT_EQ(out.replies[0].size(), kHeaderSize);
    }
}

TEST(Someip_bad_input, replies_are_never_answered)
{
    Fault_counters counters("test");
    Header h = valid_request();
    h.method = 0x0077;
    for (auto type : {Message_type::kResponse, Message_type::kError, Message_type::kNotification}) {
        h.message_type = static_cast<std::uint8_t>(type);
        const Bytes m = make_message(h, Bytes{});
        const Screened out = screen_datagram(m.data(), m.size(), 128, services(), Role::kConsumer, "peer", counters);
        EXPECT_TRUE(out.accepted.empty());
        EXPECT_TRUE(out.replies.empty());
    }
    EXPECT_EQ(counters.count(Fault::kUnknownMethod), 3u);
}

TEST(Someip_bad_input, a_valid_request_passes_and_a_bad_one_beside_it_gets_its_reply)
{
    Fault_counters counters("test");
    Bytes datagram = make_message(valid_request(), Bytes{1});
    Header bad = valid_request();
    bad.method = 0x0002;
    const Bytes second = make_message(bad, Bytes{});
    datagram.insert(datagram.end(), second.begin(), second.end());
    const Screened out =
        screen_datagram(datagram.data(), datagram.size(), 128, services(), Role::kProvider, "peer", counters);
    ASSERT_EQ(out.accepted.size(), 1u);
    EXPECT_EQ(out.accepted[0].payload_size, 1u);
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(read_header(out.replies[0].data()).return_code, E_UNKNOWN_METHOD);
}

TEST(Someip_bad_input, each_kind_is_logged_at_most_once_a_second)
{
    ara::log::testing::CaptureSink sink;
    Manual_clock clock;
    Fault_counters counters("test", clock.function());
    for (int i = 0; i < 5; ++i) {
        counters.record(Fault::kUnknownService, "a");
    }
    counters.record(Fault::kUnknownMethod, "b");
    EXPECT_EQ(sink.texts("ACOM").size(), 2u);
    clock.now += std::chrono::milliseconds(999);
    counters.record(Fault::kUnknownService, "a");
    EXPECT_EQ(sink.texts("ACOM").size(), 2u);
    clock.now += std::chrono::milliseconds(1);
    counters.record(Fault::kUnknownService, "a");
    const auto texts = sink.texts("ACOM");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[2].find("5 more since the last report"), std::string::npos) << texts[2];
    EXPECT_EQ(counters.count(Fault::kUnknownService), 7u);
}

struct Sd_case {
    const char* name;
    Bytes payload;
    Fault fault;
};

Bytes valid_sd()
{
    sd::Message message;
    sd::Entry offer;
    offer.type = sd::kOfferService;
    offer.service = kService;
    offer.instance = 1;
    offer.major = 3;
    offer.ttl = 3;
    offer.endpoints = {{0x7F000001, sd::kProtocolUdp, 30501}};
    message.entries = {offer};
    return sd::write(message);
}

Bytes edited_sd(std::initializer_list<std::pair<std::size_t, std::uint8_t>> edits)
{
    Bytes b = valid_sd();
    for (const auto& [at, value] : edits) {
        b[at] = value;
    }
    return b;
}

TEST(Someip_bad_input, sd_arrays_and_option_references_are_checked)
{
    const Sd_case cases[] = {
        {"shorter than the fixed part", Bytes(11, 0), Fault::kSdTooShort},
        {"entries past their array", edited_sd({{7, 32}}), Fault::kSdEntriesPastArray},
        {"entries length not whole entries", edited_sd({{7, 15}}), Fault::kSdEntriesPastArray},
        {"options past their array", edited_sd({{8 + 16 + 3, 13}}), Fault::kSdOptionsPastArray},
        {"option length past the options", edited_sd({{8 + 16 + 4 + 1, 10}}), Fault::kSdOptionsPastArray},
        {"endpoint option of a wrong length",
         [] {
             Bytes b = valid_sd();
             b[8 + 16 + 4 + 1] = 8;
             b.back() = 0;
             b[8 + 16 + 3] = 11;
             b.pop_back();
             return b;
         }(),
         Fault::kSdBadOption},
        {"entry names a missing option", edited_sd({{8 + 1, 1}}), Fault::kSdOptionMissing},
        {"entry names more options than there are", edited_sd({{8 + 3, 0x20}}), Fault::kSdOptionMissing},
        {"second run names a missing option", edited_sd({{8 + 2, 1}, {8 + 3, 0x11}}), Fault::kSdOptionMissing},
    };
    for (const Sd_case& c : cases) {
        SCOPED_TRACE(c.name);
        sd::Message message;
        EXPECT_EQ(sd::parse(c.payload.data(), c.payload.size(), message), c.fault);
    }
    sd::Message message;
    const Bytes good = valid_sd();
    EXPECT_EQ(sd::parse(good.data(), good.size(), message), Fault::kNone);
}

// Seeded random mutations of valid messages: every outcome is a clean accept or a counted fault,
// and no sanitizer fires.
TEST(Someip_bad_input, hundred_thousand_mutations_of_valid_messages_never_crash)
{
    std::mt19937 random(20261215);
    Header notification = valid_request();
    notification.method = kEvent;
    notification.message_type = static_cast<std::uint8_t>(Message_type::kNotification);
    Bytes two = make_message(valid_request(), Bytes{1, 2});
    const Bytes tail = make_message(valid_request(), Bytes(20, 3));
    two.insert(two.end(), tail.begin(), tail.end());
    const std::vector<Bytes> valid{make_message(valid_request(), Bytes{1, 2, 3}),
                                   make_message(notification, Bytes(40, 9)), two,
                                   make_message(sd::header(1), valid_sd())};
    ara::log::testing::CaptureSink sink(ara::log::LogLevel::kFatal);
    Fault_counters counters("mutation");
    std::uint64_t faults = 0;
    std::uint64_t accepted = 0;
    for (int round = 0; round < 100000; ++round) {
        Bytes bytes = valid[static_cast<std::size_t>(round) % valid.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % (bytes.size() + 1);
            switch (random() % 4) {
            case 0:
                if (at < bytes.size()) bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1:
                if (at < bytes.size()) bytes[at] = static_cast<std::uint8_t>(random());
                break;
            case 2:
                bytes.resize(at);
                break;
            default:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
            }
        }
        const std::uint64_t before = counters.total();
        const Screened out = screen_datagram(bytes.data(), bytes.size(), 4096, services(),
                                             round % 2 ? Role::kConsumer : Role::kProvider, "peer", counters);
        for (const auto& view : out.accepted) {
            sd::Message message;
            if (view.header.service == sd::kService && view.header.method == sd::kMethod) {
                counters.record(sd::parse(view.payload, view.payload_size, message), "sd");
            }
        }
        EXPECT_LE(out.replies.size(), out.accepted.size() + counters.total() - before);
        Tcp_framer framer(4096);
        std::vector<Bytes> messages;
        const std::size_t cut = bytes.size() / 2;
        if (framer.feed(bytes.data(), cut, messages) == Fault::kNone) {
            framer.feed(bytes.data() + cut, bytes.size() - cut, messages);
        }
        for (const Bytes& m : messages) {
            screen_message(m, services(), Role::kProvider, "peer", counters);
        }
        faults += counters.total() - before;
        accepted += out.accepted.size();
    }
    EXPECT_GT(faults, 10000u);
    EXPECT_GT(accepted, 1000u);
}

}  // namespace
