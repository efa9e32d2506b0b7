// A provider in a child process and a consumer here: find, call, the provider's kill -9 withdraws
// the instance when its offer's TTL runs out and fails the pending call with 0xFF; a restarted
// provider is found again. The child is this test binary run again with only the child case.
#include "child_process.h"
#include "vo/com/someip/someip_transport.h"

#include <gtest/gtest.h>


#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace vo::com::someip;
using namespace vo::com::transport;
using namespace std::chrono_literals;

// Carries the consumer's SD port to the child. Its presence also tells the two roles apart: the
// child case skips without it, the parent case skips with it.
constexpr const char* kChildPeer = "POS_SOMEIP_CHILD_PEER";
constexpr const char* kInterface = "test::Remote";
constexpr auto kLimit = 10s;

Deployment deployment(std::uint16_t peer_sd_port)
{
    Deployment d;
    // A short TTL lets the killed provider's offer run out well within kLimit.
    d.offer_ttl = 1;
    // The consumer starts first and passes 0; the child gets the consumer's port and reaches out
    // to it.
    if (peer_sd_port != 0) {
        d.sd_peers.push_back({"127.0.0.1", peer_sd_port});
    }
    Service_deployment s;
    s.interface = kInterface;
    s.instance = "7";
    s.service_id = 0x5151;
    s.instance_id = 7;
    s.major = 1;
    s.method_ids = {0x0001, 0x0002};
    // Longer than kLimit, so the unanswered call cannot fail by its own time limit while the test
    // waits; the failure it sees has to come from the withdrawal.
    s.reply_time_limit = 30s;
    d.services.push_back(s);
    return d;
}

/// Answers method 0 with its request, never answers method 1.
struct Child_provider : Provider {
    void on_request(std::uint16_t method, std::uint16_t, const Bytes& request, Reply_function reply) override
    {
        if (method == 0 && reply) {
            reply(0, request);
        }
    }
    void on_subscribe(std::uint16_t, Subscriber_id) override {}
};

TEST(Someip_child, provider)
{
    const char* peer = std::getenv(kChildPeer);
    if (!peer) {
        GTEST_SKIP() << "runs only as the child of the two-process test";
    }
    Someip_transport transport(deployment(static_cast<std::uint16_t>(std::atoi(peer))));
    transport.offer({kInterface, "7"}, std::make_shared<Child_provider>());
    std::this_thread::sleep_for(60s);  // ended by the parent's kill -9 long before
}

// Shared by the test thread and the transport's callbacks. The mutex guards both vectors, and each
// change is followed by a notify so that wait() looks again.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> lists;
    std::vector<std::pair<std::uint8_t, Bytes>> replies;

    // The condition runs with the mutex held, so it may read the vectors directly but must not
    // lock. False means that kLimit passed first.
    bool wait(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kLimit, done);
    }
    // The handler keeps a pointer to this State, which must outlive each request made with it.
    Reply_handler reply_handler()
    {
        return [this](std::uint8_t code, Bytes payload) {
            std::lock_guard<std::mutex> lock(mutex);
            replies.emplace_back(code, std::move(payload));
            changed.notify_all();
        };
    }
    // Looks only at the newest list, which must hold exactly instance "7". Callers hold the mutex,
    // as conditions inside wait() do.
    bool listed() { return !lists.empty() && lists.back() == std::vector<std::string>{"7"}; }
};

TEST(Someip_two_processes, kill_minus_nine_withdraws_the_instance_within_its_ttl_and_a_restart_is_found)
{
    if (std::getenv(kChildPeer)) {
        GTEST_SKIP();
    }
    // Declared before the consumer and so destroyed after it, because the consumer's callbacks
    // write here.
    State state;
    Someip_transport consumer(deployment(0));
    const Instance_address address{kInterface, "7"};
    consumer.watch(kInterface, "*", [&](const std::vector<std::string>& list) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.lists.push_back(list);
        state.changed.notify_all();
    });
    const std::string port = std::to_string(consumer.sd_endpoint().port);
    someip_test::Child_process child;
    child.start("Someip_child.provider", kChildPeer, port);
    ASSERT_TRUE(child.running());
    EXPECT_TRUE(state.wait([&] { return state.listed(); }));
    consumer.request(address, 0, Bytes{5, 6}, state.reply_handler());
    // Waiting for the first reply before the second request fixes the order: replies[0] is the
    // echo, replies[1] the failed call.
    EXPECT_TRUE(state.wait([&] { return state.replies.size() == 1; }));
    consumer.request(address, 1, Bytes{}, state.reply_handler());  // never answered

    child.kill();
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_TRUE(state.wait([&] { return state.lists.back().empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, kLimit);
    EXPECT_TRUE(state.wait([&] { return state.replies.size() == 2; }));

    child.start("Someip_child.provider", kChildPeer, port);
    // The newest list was empty after the kill, so listed() can turn true only through a new
    // offer.
    EXPECT_TRUE(state.wait([&] { return state.listed(); }));
    child.kill();

    // The consumer is still running and may call back, so the final reads take the lock too.
    std::lock_guard<std::mutex> lock(state.mutex);
    ASSERT_EQ(state.replies.size(), 2u);
    EXPECT_EQ(state.replies[0], (std::pair<std::uint8_t, Bytes>{0, {5, 6}}));
    EXPECT_EQ(state.replies[1].first, kServiceNotAvailable);
}

}  // namespace
