/*
 * Calls the proxy's echo method and a field getter against a Fake_service that is told beforehand
 * which code and payload to answer, and whether to answer late or never. setUpWith() builds the
 * runtime, then the service, then the proxy, and TearDown() releases them in reverse. Failures
 * normally surface through the returned future, where transportCode() turns a Transport_exception
 * into its number; a call to a withdrawn instance throws directly.
 */
#include "binding_fixture.h"
#include "probe_service.h"

#include "vo/com/exceptions.h"
#include "vo/com/testing/fake_service.h"

namespace binding_test {
namespace {

using probe::ProbeProxy;
using vo::com::testing::Fake_service;
using Mode = Fake_service::Answer_mode;

constexpr std::uint16_t kEcho = probe::Probe::echo::kIndex;

/// The code of the Transport_exception that `future` fails with.
template <typename T>
int transportCode(zu::com::Future<T> future)
{
    try {
        future.get();
    } catch (const vo::com::Transport_exception& e) {
        EXPECT_STREQ(e.what(), "Transport exception");
        return e.code();
    }
    // Reached when get() returned a value. The -1 matches no expected code, so the caller's
    // comparison fails as well; any other exception type passes through to the test.
    ADD_FAILURE() << "no Transport_exception";
    return -1;
}

class MethodCallTest : public Binding_fixture {
protected:
    // Long enough that the limit plays no part in the tests that do not set their own.
    void SetUp() override { setUpWith(std::chrono::milliseconds(5000)); }

    /// A runtime whose calls wait `limit` for their reply, with the service and a proxy.
    void setUpWith(std::chrono::milliseconds limit)
    {
        auto settings = vo::com::testing::one_worker_settings();
        settings.reply_time_limit = limit;
        start(settings);
        service = std::make_unique<Fake_service>(probe::Probe::kName);
        service->offer("1");
        proxy = std::make_unique<ProbeProxy>(
            zu::com::runtime::Service_handle(probe::Probe::kName, "1", runtime->core()->transport));
    }
    // Tests that need another time limit also call this themselves before setUpWith(). start()
    // creates the new runtime before the old one is released, so without it two runtimes would
    // overlap and the old proxy would still be there.
    void TearDown() override
    {
        proxy.reset();
        service.reset();
        Binding_fixture::TearDown();
    }

    std::unique_ptr<Fake_service> service;
    std::unique_ptr<ProbeProxy> proxy;
};

TEST_F(MethodCallTest, AReplyCompletesTheFutureWithItsOutput)
{
    service->answer(kEcho, 0, {7, 8});
    auto future = proxy->echo(probe::Bytes{1, 2, 3});
    EXPECT_EQ(future.get(), (probe::Bytes{7, 8}));
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, (probe::Bytes{1, 2, 3}));
    EXPECT_EQ(requests[0].method, kEcho);
}

// Pairs the code the service answers with the expected failure; transportCode is not looked at
// when notAvailable is set.
struct Code_case {
    std::uint8_t reply;
    bool notAvailable;
    std::uint8_t transportCode;
};

// 0x81, 0x82 and 0x86 reach the caller unchanged, 0x05 and 0x80 are both turned into 0x8A, and
// 0xFF becomes the not-available exception instead of a transport code.
TEST_F(MethodCallTest, ReturnCodesBecomeTheirExceptions)
{
    const Code_case cases[] = {
        {0x81, false, 0x81}, {0x82, false, 0x82}, {0x86, false, 0x86}, {0x05, false, 0x8A},
        {0x80, false, 0x8A}, {0xFF, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        service->answer(kEcho, c.reply, {});
        auto future = proxy->echo(probe::Bytes{1});
        if (c.notAvailable) {
            EXPECT_THROW(future.get(), vo::com::Service_not_available_exception);
            continue;
        }
        EXPECT_EQ(transportCode(std::move(future)), c.transportCode);
    }
}

// Code 2 is the one that Probe::echo::make_error knows. It builds Echo_failed from the first
// payload byte, 0x31, and ignores the 0x7F after it.
TEST_F(MethodCallTest, AnApplicationErrorComesFromTheInterfacesFactory)
{
    service->answer(kEcho, 2, {0x31, 0x7F});
    auto future = proxy->echo(probe::Bytes{1});
    try {
        future.get();
        ADD_FAILURE() << "no exception";
    } catch (const probe::Echo_failed& e) {
        EXPECT_EQ(e.value(), 0x31);
    }
}

// The answer reports success but has no bytes, which makes echo's deserialize_reply throw. The
// caller sees 0x8A and the cause goes to the log.
TEST_F(MethodCallTest, AnUnreadableReplyFailsWithCode0x8A)
{
    service->answer(kEcho, 0, {});
    EXPECT_EQ(transportCode(proxy->echo(probe::Bytes{1})), 0x8A);
    idle();
    EXPECT_EQ(incidents("Method_call_response_deserialize_exception").size(), 1u);
}

// The exception comes from the call itself, before there is a future, and no request reaches the
// service.
TEST_F(MethodCallTest, ACallToAWithdrawnInstanceThrowsAtOnce)
{
    service->stop_offer("1");
    EXPECT_THROW(proxy->echo(probe::Bytes{1}), vo::com::Service_not_available_exception);
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(MethodCallTest, ACallInFlightWhenTheInstanceGoesFailsAsNotAvailable)
{
    service->answer(kEcho, 0, {1}, Mode::kLate);
    auto future = proxy->echo(probe::Bytes{1});
    idle();
    service->stop_offer("1");
    EXPECT_THROW(future.get(), vo::com::Service_not_available_exception);
    // The service still held one reply. Sent now, after the future has already failed, it must do
    // no harm.
    EXPECT_EQ(service->release_late(kEcho), 1u);
    idle();
}

// With a limit of 50 ms and no reply at all, the call fails with 0x86, the same code a service can
// also answer itself.
TEST_F(MethodCallTest, ACallNeverAnsweredFailsAfterTheReplyTimeLimit)
{
    TearDown();
    setUpWith(std::chrono::milliseconds(50));
    service->answer(kEcho, 0, {1}, Mode::kNever);
    EXPECT_EQ(transportCode(proxy->echo(probe::Bytes{1})), 0x86);
}

TEST_F(MethodCallTest, ALateReplyAfterTheTimeLimitIsIgnored)
{
    TearDown();
    setUpWith(std::chrono::milliseconds(50));
    service->answer(kEcho, 0, {1}, Mode::kLate);
    auto future = proxy->echo(probe::Bytes{1});
    EXPECT_THROW(future.get(), vo::com::Transport_exception);
    EXPECT_EQ(service->release_late(kEcho), 1u);
    idle();
}

// The future returned by then() stays unready while the reply is held back; afterwards it yields
// the size of the one-byte output {4}.
TEST_F(MethodCallTest, AContinuationRunsOnceTheReplyCame)
{
    service->answer(kEcho, 0, {4}, Mode::kLate);
    auto future = proxy->echo(probe::Bytes{1}).then([](zu::com::Future<probe::Bytes> f) { return f.get().size(); });
    idle();
    EXPECT_FALSE(future.is_ready());
    service->release_late(kEcho);
    EXPECT_EQ(future.get(), 1u);
}

TEST_F(MethodCallTest, AFieldGetterReadsTheServicesReply)
{
    // The getter is a method with its own index, and its reply uses the list encoding: the count
    // 2, then 9 and 10.
    service->answer(probe::Probe::alpha::Get::kIndex, 0, probe::encode({9, 10}));
    EXPECT_EQ(proxy->alpha.Get().get(), (probe::Values{9, 10}));
}

}  // namespace
}  // namespace binding_test
