// The deployment file: a full instance, the defaults, and each kind of refused text.
#include "vo/com/someip/deployment.h"
#include "vo/com/someip/routing_transport.h"
#include "vo/com/runtime/component_singleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace vo::com::someip;

// Shared by three tests. The first instance sets the optional keys and the second leaves them out,
// so one text covers both given and default values. The keys of message_limits are ids written as
// decimal strings, because JSON has no numeric keys: "32770" is the event 0x8002 from the events
// list.
const char* const kFull = R"({
  "sd": {"port": 30490},
  "sd_peers": [{"address": "127.0.0.1", "port": 30491}],
  "offer_ttl": 2,
  "services": [
    {"interface": "xog::services::gnss::GNSS", "instance": "1", "service_id": 4660, "instance_id": 1,
     "major": 3, "minor": 7, "protocol": "tcp", "port": 30501, "events": [32769, 32770], "eventgroup": 16,
     "methods": [1, 2, 3], "message_limit": 65536, "message_limits": {"2": 512, "32770": 4096},
     "reply_time_limit_ms": 250, "peers": ["127.0.0.2"], "provider_sd_port": 30491},
    {"interface": "xog::services::gnss::GNSS", "instance": "2", "service_id": 4660, "instance_id": 2,
     "major": 3, "protocol": "udp", "port": 0}
  ]
})";

TEST(Someip_deployment, reads_every_setting_of_an_instance)
{
    const Deployment d = parse_deployment(kFull);
    EXPECT_EQ(d.sd.port, 30490);
    // ASSERT rather than EXPECT, since the next line indexes the list and an empty one would be
    // read out of bounds.
    ASSERT_EQ(d.sd_peers.size(), 1u);
    EXPECT_EQ(d.sd_peers[0].port, 30491);
    EXPECT_EQ(d.offer_ttl, 2u);
    const Service_deployment* s = d.find("xog::services::gnss::GNSS", "1");
    ASSERT_NE(s, nullptr);
    // JSON has no hexadecimal numbers, so the ids stand in decimal there: 4660 is 0x1234, and
    // 32769 is 0x8001.
    EXPECT_EQ(s->service_id, 0x1234);
    EXPECT_EQ(s->minor, 7u);
    EXPECT_EQ(s->protocol, Protocol::kTcp);
    EXPECT_EQ(s->event_ids, (std::vector<std::uint16_t>{0x8001, 0x8002}));
    EXPECT_EQ(s->eventgroup, 16);
    EXPECT_EQ(s->method_ids, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(s->message_limit, 65536u);
    EXPECT_EQ(s->reply_time_limit.count(), 250);
    EXPECT_EQ(s->peers, (std::vector<std::string>{"127.0.0.2"}));
    EXPECT_EQ(s->provider_sd_port, 30491);
    EXPECT_EQ(s->message_limits, (std::map<std::uint16_t, std::size_t>{{2, 512}, {0x8002, 4096}}));
    // limits() joins the general limit with the per-id ones: ids 2 and 0x8002 get 512 and 4096,
    // while ids without an entry fall back to 65536.
    const Message_limits limits = s->limits();
    EXPECT_EQ(limits.of(2), 512u);
    EXPECT_EQ(limits.of(0x8002), 4096u);
    EXPECT_EQ(limits.of(1), 65536u) << "a method without a limit of its own has the instance's";
    EXPECT_EQ(limits.of(0x8001), 65536u);
    // Both instances share interface and service_id, so this lookup succeeds only if find()
    // compares the instance as well.
    const Service_deployment* defaults = d.find("xog::services::gnss::GNSS", "2");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->address, "127.0.0.1");
    EXPECT_EQ(defaults->message_limit, kDefaultMessageLimit);
    EXPECT_EQ(defaults->reply_time_limit.count(), 5000);
    EXPECT_EQ(defaults->peers, (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(defaults->provider_sd_port, 0);
    EXPECT_TRUE(defaults->message_limits.empty());
    EXPECT_EQ(d.find("xog::services::gnss::GNSS", "3"), nullptr);
}

TEST(Someip_deployment, refuses_unusable_texts_with_the_place_of_the_fault)
{
    // The closing brace is left off so that each case can append keys and close the object itself.
    // The protocol and service_id cases repeat a key that is already here, so they count on the
    // later value being the one checked.
    const std::string service =
        R"({"interface": "I", "instance": "1", "service_id": 1, "instance_id": 1, "major": 1, "protocol": "udp", "port": 1)";
    // Each case pairs a text with a fragment its error message must contain. Several values sit
    // just past a bound: 65536 is the first number that does not fit 16 bits, and a message_limit
    // of 15 is one byte less than the 16-byte SOME/IP header.
    const struct {
        std::string text;
        const char* names;
    } cases[] = {
        {"{", "not JSON"},
        {"[]", "not an object"},
        {R"({"services": []})", "\"sd\" missing"},
        {R"({"sd": {"port": 70000}, "services": []})", "sd.port"},
        {R"({"sd": {"port": 1}, "services": {}})", "services: not a list"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "protocol": "sctp"}]})", "protocol"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "service_id": -1}]})", "service_id"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "events": [65536]}]})", "events[0]"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "message_limit": 15}]})", "message_limit"},
        {R"({"sd": {"port": 1}, "services": [)" + service + "}, " + service + "}]}", "deployed twice"},
        {R"({"sd": {"port": 1}, "offer_ttl": 0, "services": []})", "offer_ttl"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "methods": [1], "message_limits": [1]}]})",
         "message_limits: not an object"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "methods": [1], "message_limits": {"2": 64}}]})",
         "message_limits.2: not a method or event id"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "methods": [1], "message_limits": {"x1": 64}}]})",
         "message_limits.x1"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "methods": [1], "message_limits": {"1": 8}}]})",
         "smaller than the header"},
        {R"({"sd": {"port": 1}, "services": [)" + service + R"(, "provider_sd_port": 65536}]})", "provider_sd_port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_deployment(c.text);
            // Reached only when the parser returns normally. It records the failure without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Deployment_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
    }
}

TEST(Someip_deployment, loads_a_file_and_names_one_it_cannot_read)
{
    const std::string path = ::testing::TempDir() + "someip_deployment_test.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << kFull;
    EXPECT_EQ(load_deployment(path).services.size(), 2u);
    std::remove(path.c_str());
    EXPECT_THROW(load_deployment(path), Deployment_error);
}

// A device that never ends, a file far larger than a deployment and a folder are refused at once,
// each named, before they can grow the process.
TEST(Someip_deployment, refuses_a_file_beyond_its_bound_and_names_it)
{
    const std::string large = ::testing::TempDir() + "someip_deployment_large.json";
    {
        // The inner block closes the stream, so the whole file is written before the loads below.
        std::ofstream out(large);
        // Trailing spaces keep the JSON valid, so size is the only ground for refusal: the file
        // exceeds the limit by the length of kFull.
        out << kFull << std::string(kDeploymentFileLimit, ' ');
    }
    const std::string folder = ::testing::TempDir();
    // /dev/zero never reaches an end and reports no useful size, so the bound has to hold for the
    // bytes read. The texts are compared whole and spell out 1048576, so a change to
    // kDeploymentFileLimit must be made here too.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "SOME/IP deployment: /dev/zero: larger than 1048576 bytes"},
        {large, "SOME/IP deployment: " + large + ": larger than 1048576 bytes"},
        {folder, "SOME/IP deployment: " + folder + ": a folder, not a file"},
    };
    for (const auto& [path, text] : cases) {
        try {
            load_deployment(path);
            ADD_FAILURE() << path << " accepted";
        } catch (const Deployment_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    std::remove(large.c_str());
}

// Three runtimes are built in a fixed order: with the variable alone, with settings that compete
// with it, and with neither.
TEST(Someip_deployment, the_environment_names_the_file_of_a_runtime_whose_settings_name_none)
{
    using vo::com::runtime::Component_singleton;
    using vo::com::runtime::Runtime_settings;
    const std::string path = ::testing::TempDir() + "someip_deployment_env.json";
    std::ofstream(path) << R"({"sd": {"port": 0}, "services": []})";
    // The cast yields null when the transport is of another type, which is how the test tells
    // whether a deployment was picked up.
    const auto wired = [](const Component_singleton& runtime) {
        return std::dynamic_pointer_cast<Routing_transport>(runtime.core()->transport) != nullptr;
    };
    ::setenv("POS_SOMEIP_DEPLOYMENT", path.c_str(), 1);
    {
        Component_singleton runtime("", false);
        EXPECT_TRUE(wired(runtime));
    }
    Runtime_settings missing;
    // The variable still names a readable file here, so the throw shows that the settings' path
    // was used, with no fallback to the variable.
    missing.someip_deployment = path + ".missing";  // the settings' own file wins
    EXPECT_THROW(Component_singleton("", false, missing), Deployment_error);
    ::unsetenv("POS_SOMEIP_DEPLOYMENT");
    {
        // The file still exists at this point; only the variable is gone, so its absence alone
        // decides the transport.
        Component_singleton runtime("", false);
        EXPECT_FALSE(wired(runtime));
    }
    std::remove(path.c_str());
}

}  // namespace
