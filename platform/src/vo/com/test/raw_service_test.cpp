// The raw service seen from the consumer side of the transport: what a caller receives, what a
// subscriber receives, the subscriptions it counts, and the waits until what was sent is delivered.
#include "vo/com/runtime/raw_service.h"
#include "vo/com/test/binding_fixture.h"

#include "vo/com/exceptions.h"
#include "vo/com/runtime/idle.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace binding_test {
namespace {

using vo::com::runtime::Raw_service;
using vo::com::transport::Bytes;

constexpr const char* kInterface = "raw::Service";

/// What the consumer side received.
struct Received {
    // Guards both fields below: the transport's callbacks write them while the test body reads
    // them.
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, Bytes>> events;
    // Stays empty until a first reply arrives; a later reply replaces it. call() does not clear
    // it, so in a test with two calls a second one left unanswered would return the first one's
    // reply.
    std::optional<std::pair<std::uint8_t, Bytes>> reply;
};

// Keeps a reference to the Received of the test, which must therefore outlive any delivery. The
// events are appended in the order in which the transport hands them over.
struct Event_consumer : vo::com::transport::Consumer {
    explicit Event_consumer(Received& r) : received(r) {}
    void on_event(std::uint32_t status, const Bytes& payload) override
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        received.events.emplace_back(status, payload);
    }
    Received& received;
};

class RawServiceTest : public Binding_fixture {
protected:
    vo::com::transport::Transport& transport() { return *runtime->core()->transport; }

    /// The reply to a call of `method` of instance "1" with `request`.
    std::optional<std::pair<std::uint8_t, Bytes>> call(std::uint16_t method, Bytes request)
    {
        transport().request({kInterface, "1"}, method, std::move(request), [this](std::uint8_t code, Bytes payload) {
            std::lock_guard<std::mutex> lock(received.mutex);
            received.reply.emplace(code, std::move(payload));
        });
        // The wait comes before the lock: the reply callback needs the same mutex, and holding it
        // while waiting would block the callback and with it the wait.
        vo::com::runtime::wait_until_idle();
        std::lock_guard<std::mutex> lock(received.mutex);
        return received.reply;
    }

    Received received;
};

TEST_F(RawServiceTest, CallsGoToTheHandlerWithTheirInstanceMethodAndBytes)
{
    std::vector<std::pair<std::string, std::uint16_t>> calls;
    Raw_service service(kInterface, [&](const std::string& instance, std::uint16_t method, const Bytes& request,
                                        vo::com::transport::Reply_function reply) {
        // The calls are recorded without a lock; call() returns after the runtime has gone idle,
        // so the vector is read when the handler is done.
        calls.emplace_back(instance, method);
        Bytes answer = request;
        // The extra byte and the code 0x42 show that the reply comes from this handler: a request
        // of {1, 2} must come back as {1, 2, 0xEE}.
        answer.push_back(0xEE);
        reply(0x42, std::move(answer));
    });
    service.offer("1");
    EXPECT_EQ(call(3, {1, 2}), (std::pair<std::uint8_t, Bytes>{0x42, {1, 2, 0xEE}}));
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::uint16_t>>{{"1", 3}}));
}

TEST_F(RawServiceTest, WithoutAHandlerACallGetsCodeZeroAndNoPayload)
{
    Raw_service service(kInterface);
    service.offer("1");
    // The request carries a byte, so the empty payload shows that the default answer is not an
    // echo.
    EXPECT_EQ(call(0, {9}), (std::pair<std::uint8_t, Bytes>{vo::com::transport::kOk, {}}));
}

TEST_F(RawServiceTest, AWithdrawnInstanceAnswersNoMore)
{
    Raw_service service(kInterface);
    service.offer("1");
    service.stop_offer("1");
    // The caller is not left waiting: a request to a withdrawn instance still gets a reply, with a
    // code that says why.
    EXPECT_EQ(call(0, {}), (std::pair<std::uint8_t, Bytes>{vo::com::transport::kServiceNotAvailable, {}}));
}

TEST_F(RawServiceTest, SubscribersReceiveTheBytesWithTheirStatusAndAreCounted)
{
    Raw_service service(kInterface);
    const auto consumer = std::make_shared<Event_consumer>(received);
    // Subscribing before the offer is allowed; the subscription takes effect once the instance is
    // offered, so the count goes from 0 to 1 below.
    transport().subscribe({kInterface, "1"}, 2, consumer);
    EXPECT_EQ(service.subscriptions("1", 2), 0u);
    service.offer("1");
    vo::com::runtime::wait_until_idle();
    EXPECT_EQ(service.subscriptions("1", 2), 1u);
    // Counts are kept per instance and event: neither another event of "1" nor the same event of
    // "2" sees this subscription.
    EXPECT_EQ(service.subscriptions("1", 1), 0u);
    EXPECT_EQ(service.subscriptions("2", 2), 0u);

    service.send("1", 2, {7, 8}, 5);
    service.send("1", 1, {6});  // nobody subscribed to event 1
    vo::com::runtime::wait_until_idle();
    std::lock_guard<std::mutex> lock(received.mutex);
    EXPECT_EQ(received.events, (std::vector<std::pair<std::uint32_t, Bytes>>{{5, {7, 8}}}));
}

TEST_F(RawServiceTest, DeliveredReturnsOnceEverySentEventIsReceivedWhileAHandlerHoldsThePool)
{
    Raw_service service(kInterface);
    const auto consumer = std::make_shared<Event_consumer>(received);
    transport().subscribe({kInterface, "1"}, 2, consumer);
    service.offer("1");
    vo::com::runtime::wait_until_idle();

    std::promise<void> release;
    std::promise<void> entered;
    // Blocks the worker of pool 0 until the promise is fulfilled. The task refers to the local
    // promise entered, so it has to end before this test returns.
    runtime->core()->pools->get(0)->execute([&entered, released = release.get_future().share()] {
        entered.set_value();
        released.wait();  // the only worker is held: wait_until_idle could not return now
    });
    // Without this wait the events could be sent before the worker is held, and the test would
    // prove nothing.
    entered.get_future().wait();
    for (std::uint8_t i = 0; i < 20; ++i) {
        service.send("1", 2, {i});
    }
    // Has to return although the pool is busy. If it waited for pool tasks too, the test would
    // hang here, since the release comes further down.
    vo::com::runtime::wait_until_delivered();
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        EXPECT_EQ(received.events.size(), 20u);
        // A send without a status arrives with status 0, and the last payload is the last i, 19.
        EXPECT_EQ(received.events.back(), (std::pair<std::uint32_t, Bytes>{0, {19}}));
    }
    // Lets the held task finish, and the wait after it makes sure the task is over before the
    // locals it uses go away.
    release.set_value();
    vo::com::runtime::wait_until_idle();
}

TEST_F(RawServiceTest, AnInstanceIsOfferedOnce)
{
    Raw_service service(kInterface);
    service.offer("1");
    EXPECT_THROW(service.offer("1"), vo::com::Invalid_argument_exception);
}

// Uses TEST and not the fixture, so that no runtime exists when the service is constructed or the
// waits are called.
TEST(RawServiceWithoutRuntime, NeedsARuntime)
{
    EXPECT_THROW({ Raw_service service(kInterface); }, vo::com::Illegal_state_exception);
    EXPECT_THROW(vo::com::runtime::wait_until_idle(), vo::com::Illegal_state_exception);
    EXPECT_THROW(vo::com::runtime::wait_until_delivered(), vo::com::Illegal_state_exception);
}

}  // namespace
}  // namespace binding_test
