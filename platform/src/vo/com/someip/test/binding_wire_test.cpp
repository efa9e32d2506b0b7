// Proxies and skeletons over the wire, UDP and TCP: a provider child process (this binary run again
// with only the child case) and a proxy here exchange find lists, field notifications (the first
// one the current value), Get, method calls and their error codes with the results the in-process
// transport gives; the provider's kill -9 empties the find list within the offer's TTL and fails
// the pending call with 0xFF, and a restart is found again.
#include "../../test/probe_service.h"
#include "child_process.h"

#include "ara/log/capture.h"
#include "vo/com/cpp_binding/skeleton/method_impl_base.h"
#include "vo/com/exceptions.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/someip/routing_transport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using probe::Bytes;
using probe::Values;
using vo::com::cpp_binding::Method_call_processing_mode;
using vo::com::cpp_binding::skeleton::Method_impl;
using vo::com::cpp_binding::skeleton::Method_impl_base;
using vo::com::runtime::Component_singleton;
using Handles = std::vector<zu::com::runtime::Service_handle>;

constexpr const char* kChildDeployment = "POS_SOMEIP_BINDING_CHILD";
constexpr auto kLimit = 10s;

// First request bytes that make the provider do something else than echo.
constexpr std::uint8_t kAskApplicationError = 0xEE;
constexpr std::uint8_t kAskUnknownService = 0x81;
constexpr std::uint8_t kAskUpdate = 0xAA;
constexpr std::uint8_t kAskNoReply = 0xDD;

/// The provider: alpha {1, 2, 3}, beta empty, echo as the first request byte asks.
struct Probe_provider {
    Probe_provider() : skeleton("1", Method_call_processing_mode::kParallel)
    {
        skeleton.alpha.Update({1, 2, 3});
        skeleton.beta.Update({});
        echo.emplace(skeleton.impl().port(), probe::Probe::echo::kIndex,
                     [this](std::uint16_t, vo::com::cpp_binding::skeleton::Reply_function reply,
                            const zu::com::runtime::Serialized_payload& request) { answer(reply, request.bytes()); });
        skeleton.OfferService();
    }
    void answer(const vo::com::cpp_binding::skeleton::Reply_function& reply, const Bytes& request)
    {
        const std::uint8_t first = request.empty() ? 0 : request[0];
        switch (first) {
        case kAskApplicationError:
            Method_impl_base::reply_method(reply, zu::com::runtime::Serialized_payload(Bytes{0x42}), 2);
            return;
        case kAskUnknownService:
            Method_impl_base::reply_method(reply, {}, 0x81);
            return;
        case kAskUpdate:
            skeleton.alpha.Update({7});
            break;
        case kAskNoReply:
            return;
        default:
            break;
        }
        Method_impl_base::reply_method(reply, zu::com::runtime::Serialized_payload(request), 0);
    }

    probe::ProbeSkeleton skeleton;
    std::optional<Method_impl<probe::Probe::echo>> echo;
};

/// Find lists of a search, with bounded waits for them.
struct Search {
    Search()
        : handle(probe::ProbeProxy::start_find_service(
              [this](Handles found) {
                  std::lock_guard<std::mutex> lock(mutex);
                  lists.push_back(found);
              },
              zu::com::runtime::Instance_id("*"), ara::com::logger()))
    {
    }
    bool wait_for_size(std::size_t size)
    {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!lists.empty() && lists.back().size() == size) {
                    return true;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    zu::com::runtime::Service_handle last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lists.back().at(0);
    }

    std::mutex mutex;
    std::vector<Handles> lists;
    vo::com::cpp_binding::proxy::Find_service_handle handle;
};

/// The newest sample of alpha once one equal to `expected` has come, else the last seen.
Values wait_for_sample(probe::ProbeProxy& proxy, const Values& expected)
{
    Values seen;
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
        proxy.alpha.GetNewSamples([&](auto sample) { seen = *sample; });
        std::this_thread::sleep_for(5ms);
    }
    return seen;
}

/// What a consumer sees of the provider.
struct Exchange {
    Values first_sample;
    Values alpha;
    Values beta;
    Bytes echoed;
    int application_error = -1;
    int transport_code = -1;
    Values updated;

    friend bool operator==(const Exchange& a, const Exchange& b)
    {
        return a.first_sample == b.first_sample && a.alpha == b.alpha && a.beta == b.beta && a.echoed == b.echoed &&
               a.application_error == b.application_error && a.transport_code == b.transport_code &&
               a.updated == b.updated;
    }
};

Exchange exchange(probe::ProbeProxy& proxy)
{
    Exchange e;
    proxy.alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    e.first_sample = wait_for_sample(proxy, {1, 2, 3});
    e.alpha = proxy.alpha.Get().get();
    e.beta = proxy.beta.Get().get();
    e.echoed = proxy.echo(Bytes{5, 6}).get();
    try {
        proxy.echo(Bytes{kAskApplicationError}).get();
    } catch (const probe::Echo_failed& failed) {
        e.application_error = failed.value();
    }
    try {
        proxy.echo(Bytes{kAskUnknownService}).get();
    } catch (const vo::com::Transport_exception& failed) {
        e.transport_code = failed.code();
    }
    proxy.echo(Bytes{kAskUpdate}).get();
    e.updated = wait_for_sample(proxy, {7});
    return e;
}

const Exchange kExpected{{1, 2, 3}, {1, 2, 3}, {}, {5, 6}, 0x42, 0x81, {7}};

std::string deployment_text(const std::string& protocol, std::uint16_t peer_sd_port)
{
    std::string peers = peer_sd_port ? R"([{"address": "127.0.0.1", "port": )" + std::to_string(peer_sd_port) + "}]" : "[]";
    return R"({"sd": {"address": "127.0.0.1", "port": 0}, "sd_peers": )" + peers +
           R"(, "offer_ttl": 1, "services": [{"interface": "test::services::probe::Probe", "instance": "1",
           "service_id": 13330, "instance_id": 1, "major": 1, "minor": 0, "protocol": ")" +
           protocol + R"(", "port": 0, "events": [32769, 32770], "eventgroup": 1, "methods": [1, 2, 3],
           "reply_time_limit_ms": 30000}]})";
}

std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name + "." + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << text;
    return path;
}

TEST(Someip_binding_child, provider)
{
    const char* path = std::getenv(kChildDeployment);
    if (!path) {
        GTEST_SKIP() << "runs only as the child of the wire tests";
    }
    vo::com::runtime::Runtime_settings settings;
    settings.someip_deployment = path;
    Component_singleton runtime("child", false, settings);
    Probe_provider provider;
    std::this_thread::sleep_for(60s);  // ended by the parent's kill -9 long before
}

TEST(Someip_binding, in_process_exchange)
{
    if (std::getenv(kChildDeployment)) {
        GTEST_SKIP();
    }
    ara::log::testing::CaptureSink quiet(ara::log::LogLevel::kFatal);
    Component_singleton runtime("consumer", false);
    Probe_provider provider;
    Search search;
    ASSERT_TRUE(search.wait_for_size(1));
    probe::ProbeProxy proxy(search.last());
    EXPECT_EQ(exchange(proxy), kExpected);
}

class Someip_binding_over : public ::testing::TestWithParam<const char*> {};

TEST_P(Someip_binding_over, a_child_provider_gives_the_in_process_results_and_its_kill_empties_the_list)
{
    if (std::getenv(kChildDeployment)) {
        GTEST_SKIP();
    }
    ara::log::testing::CaptureSink quiet(ara::log::LogLevel::kFatal);
    const std::string protocol = GetParam();
    vo::com::runtime::Runtime_settings settings;
    settings.someip_deployment = write_file("consumer_" + protocol, deployment_text(protocol, 0));
    Component_singleton runtime("consumer", false, settings);
    auto routing = std::dynamic_pointer_cast<vo::com::someip::Routing_transport>(runtime.core()->transport);
    ASSERT_TRUE(routing);
    const std::string child_path =
        write_file("provider_" + protocol, deployment_text(protocol, routing->wire()->sd_endpoint().port));

    Search search;
    ASSERT_TRUE(search.wait_for_size(0));
    someip_test::Child_process child;
    child.start("Someip_binding_child.provider", kChildDeployment, child_path);
    ASSERT_TRUE(child.running());
    ASSERT_TRUE(search.wait_for_size(1));
    {
        probe::ProbeProxy proxy(search.last());
        EXPECT_EQ(exchange(proxy), kExpected);

        auto pending = proxy.echo(Bytes{kAskNoReply});
        child.kill();
        const auto killed = std::chrono::steady_clock::now();
        EXPECT_TRUE(search.wait_for_size(0));
        EXPECT_LT(std::chrono::steady_clock::now() - killed, 3s);  // the offer's TTL is 1 s
        EXPECT_THROW(pending.get(), vo::com::Service_not_available_exception);
    }
    child.start("Someip_binding_child.provider", kChildDeployment, child_path);
    EXPECT_TRUE(search.wait_for_size(1));
    {
        probe::ProbeProxy proxy(search.last());
        EXPECT_EQ(proxy.alpha.Get().get(), (Values{1, 2, 3}));
    }
    child.kill();
    std::remove(child_path.c_str());
    std::remove(settings.someip_deployment.c_str());
}

INSTANTIATE_TEST_SUITE_P(Protocols, Someip_binding_over, ::testing::Values("udp", "tcp"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
