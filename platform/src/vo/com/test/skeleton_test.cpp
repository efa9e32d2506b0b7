/*
 * Exercises a generated skeleton from the requester's side: field values, offer conditions,
 * subscriptions, the three modes of processing method calls, and the replies a caller gets. The
 * fixture starts a runtime with two workers and a Raw_requester for instance "1"; offered() gives
 * a skeleton that is ready to be called. Tests attach a Method_impl to the skeleton's port, send
 * requests, call idle() and then compare the collected replies and the traced incidents. Tests
 * about concurrency steer the handlers with promises, so their results do not rest on lucky
 * timing.
 */
#include "binding_fixture.h"
#include "probe_service.h"

#include "vo/com/exceptions.h"
#include "vo/com/testing/raw_requester.h"

#include <atomic>
#include <future>

namespace binding_test {
namespace {

using probe::ProbeSkeleton;
using probe::Values;
using vo::com::cpp_binding::Method_call_processing_mode;
using vo::com::cpp_binding::skeleton::Method_impl;
using vo::com::cpp_binding::skeleton::Method_impl_base;
using vo::com::cpp_binding::skeleton::Reply_function;
using vo::com::testing::Raw_requester;

constexpr std::uint16_t kAlphaGet = probe::Probe::alpha::Get::kIndex;
constexpr std::uint16_t kAlphaEvent = probe::Probe::alpha::Notify::kIndex;
constexpr std::uint16_t kEchoMethod = probe::Probe::echo::kIndex;

class SkeletonTest : public Binding_fixture {
protected:
    void SetUp() override
    {
        // Two workers are needed for the parallel mode test, where two handlers must be inside at
        // once; with one worker the sequential mode test would prove nothing.
        start_with_workers(2);
        requester = std::make_unique<Raw_requester>(probe::Probe::kName, "1");
    }

    std::unique_ptr<ProbeSkeleton> offered(Method_call_processing_mode mode = Method_call_processing_mode::kNoDispatch)
    {
        auto skeleton = std::make_unique<ProbeSkeleton>("1", mode);
        skeleton->alpha.Update({1, 2});
        // An empty value counts as a value. Without this call OfferService would throw for beta,
        // even in tests that use nothing but alpha.
        skeleton->beta.Update({});
        skeleton->OfferService();
        return skeleton;
    }

    void TearDown() override
    {
        // The requester was made on the running runtime, so it is released before the base fixture
        // tears down. When a test has called TearDown itself, the second reset finds a null
        // pointer and does nothing.
        requester.reset();
        Binding_fixture::TearDown();
    }

    std::unique_ptr<Raw_requester> requester;
};

TEST_F(SkeletonTest, GetIsAnsweredFromTheBufferInEveryMode)
{
    for (auto mode : {Method_call_processing_mode::kNoDispatch, Method_call_processing_mode::kParallel,
                      Method_call_processing_mode::kSequential}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto skeleton = offered(mode);
        // A requester of its own for each mode, so that replies holds just the three of this round
        // and the indexes below start at 0.
        Raw_requester raw(probe::Probe::kName, "1");
        raw.call(kAlphaGet, {});
        idle();
        // The idle() before this line ensures the first Get was answered with {1, 2}; without it
        // the update could overtake the request.
        skeleton->alpha.Update({3});
        raw.call(kAlphaGet, {});
        idle();
        // Withdrawn and offered again, the dispatcher dispatches again.
        skeleton->StopOfferService();
        skeleton->OfferService();
        raw.call(kAlphaGet, {});
        idle();
        const auto replies = raw.replies();
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(replies[0].code, 0);
        EXPECT_EQ(replies[0].payload, probe::encode({1, 2}));
        EXPECT_EQ(replies[1].payload, probe::encode({3}));
        EXPECT_EQ(replies[2].code, 0);
        // The value set before the withdrawal is still there after the second offer, with no new
        // Update.
        EXPECT_EQ(replies[2].payload, probe::encode({3}));
        skeleton->StopOfferService();
    }
    // Three modes with three Get calls each give 9 traced responses.
    EXPECT_EQ(incidents("Method_call_response_tx").size(), 9u);
}

TEST_F(SkeletonTest, OfferConditionsThrowTheirTextsAndNothingIsOffered)
{
    ProbeSkeleton skeleton("1", Method_call_processing_mode::kNoDispatch);
    try {
        skeleton.OfferService();
        ADD_FAILURE() << "offered";
    } catch (const vo::com::Illegal_state_exception& e) {
        // The fields are checked in order of their method id and the first one without a value is
        // reported: 0 for alpha now, then 1 for beta once alpha has been updated.
        EXPECT_STREQ(e.what(), "Get handler enabled but not configured and Update not called; Method_id=0");
    }
    skeleton.alpha.Update({});
    try {
        skeleton.OfferService();
        ADD_FAILURE() << "offered";
    } catch (const vo::com::Illegal_state_exception& e) {
        EXPECT_STREQ(e.what(), "Get handler enabled but not configured and Update not called; Method_id=1");
    }
    // An offer that throws must leave no trace in the transport, or requesters would find an
    // instance that cannot answer.
    EXPECT_FALSE(runtime->core()->transport->is_available({probe::Probe::kName, "1"}));
}

TEST_F(SkeletonTest, SubscribersGetTheCurrentValueAndEveryUpdate)
{
    // This subscriber gets {1, 2} when the offer is made, the late one gets it when it subscribes;
    // after that both get {5}.
    requester->subscribe(kAlphaEvent);  // before the offer
    auto skeleton = offered();
    idle();
    Raw_requester late(probe::Probe::kName, "1");
    late.subscribe(kAlphaEvent);
    idle();
    skeleton->alpha.Update({5});
    idle();
    EXPECT_EQ(requester->payloads(kAlphaEvent), (std::vector<probe::Bytes>{probe::encode({1, 2}), probe::encode({5})}));
    EXPECT_EQ(late.payloads(kAlphaEvent), (std::vector<probe::Bytes>{probe::encode({1, 2}), probe::encode({5})}));
    // The current value is sent to a new subscriber alone, hence one unicast for each of the two;
    // the update to {5} is not counted here.
    EXPECT_EQ(incidents("Event_update_tx_unicast").size(), 2u);
    const auto sent = incidents("Event_update_tx");
    ASSERT_FALSE(sent.empty());
    // The trace holds the decoded value as text, not the encoded bytes, so the one element 5 can
    // be searched for.
    EXPECT_NE(sent.back().find("\"2_data\":{\"1_vector\":[5]}"), std::string::npos);
}

TEST_F(SkeletonTest, InstancesMustBeNamedAndOfferedOnce)
{
    auto skeleton = offered();
    // The name "1" is taken for as long as the first skeleton lives, and an empty name is refused
    // in any case.
    EXPECT_THROW(ProbeSkeleton("1", Method_call_processing_mode::kNoDispatch), vo::com::Invalid_argument_exception);
    EXPECT_THROW(ProbeSkeleton("", Method_call_processing_mode::kNoDispatch), vo::com::Invalid_argument_exception);
    // Both refused constructions leave an error trace, and neither is counted as a constructed
    // skeleton.
    EXPECT_EQ(incidents("Service_instantiation_error").size(), 2u);
    EXPECT_EQ(incidents("Service_skeleton_constructed").size(), 1u);
}

TEST_F(SkeletonTest, ModeOneRunsCallsInParallel)
{
    auto skeleton = offered(Method_call_processing_mode::kParallel);
    std::promise<void> first;
    std::promise<void> second;
    auto firstSeen = first.get_future().share();
    auto secondSeen = second.get_future().share();
    std::atomic<int> entered{0};
    std::atomic<bool> together{true};
    Method_impl<probe::Probe::echo> echo(skeleton->impl().port(), kEchoMethod,
                                         [&](std::uint16_t, Reply_function reply, const zu::com::runtime::Serialized_payload&) {
                                             // The first call to arrive sees 0 and takes the first
                                             // promise, the other takes the second. A promise can
                                             // be set once, so a third call would throw here.
                                             const bool isFirst = entered.fetch_add(1) == 0;
                                             (isFirst ? first : second).set_value();
                                             // Each call waits for the signal of the other, which
                                             // can come in time only if both handlers are inside
                                             // together. If they ran one after the other, the wait
                                             // would end after ten seconds and leave together
                                             // false, not hang the test.
                                             together = together && (isFirst ? secondSeen : firstSeen)
                                                                            .wait_for(std::chrono::seconds(10)) ==
                                                                        std::future_status::ready;
                                             Method_impl_base::reply_method(reply, {}, 0);
                                         });
    requester->call(kEchoMethod, {});
    requester->call(kEchoMethod, {});
    idle();
    EXPECT_TRUE(together.load());
    EXPECT_EQ(requester->replies().size(), 2u);
}

TEST_F(SkeletonTest, ModeTwoRunsCallsOneAtATime)
{
    auto skeleton = offered(Method_call_processing_mode::kSequential);
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> calls{0};
    Method_impl<probe::Probe::echo> echo(skeleton->impl().port(), kEchoMethod,
                                         [&](std::uint16_t, Reply_function reply, const zu::com::runtime::Serialized_payload&) {
                                             // Only the first call is held. The second one would
                                             // go straight through, so a count above 1 before the
                                             // release would show that it had been let in.
                                             if (calls.fetch_add(1) == 0) {
                                                 entered.set_value();
                                                 released.wait();
                                             }
                                             Method_impl_base::reply_method(reply, {}, 0);
                                         });
    requester->call(kEchoMethod, {});
    // Makes sure the first handler is running before the second request is sent.
    entered.get_future().wait();
    requester->call(kEchoMethod, {});
    // Waits for the transport alone, not with idle(): the first handler still occupies a worker
    // and is released further down. With the second request passed on, the count must still be 1.
    runtime->core()->transport->wait_until_idle();
    EXPECT_EQ(calls.load(), 1);
    release.set_value();
    idle();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(requester->replies().size(), 2u);
}

TEST_F(SkeletonTest, ModeZeroDispatchesNoMethodAndTheCallTimesOut)
{
    // Ends what SetUp started, as a runtime cannot be built beside another one, and starts again
    // with a reply limit of 30 ms. The requester member is null from here on, so the test makes
    // its own.
    TearDown();
    auto settings = vo::com::testing::one_worker_settings();
    settings.reply_time_limit = std::chrono::milliseconds(30);
    start(settings);
    auto skeleton = offered();
    std::atomic<int> calls{0};
    Method_impl<probe::Probe::echo> echo(skeleton->impl().port(), kEchoMethod,
                                         [&](std::uint16_t, Reply_function, const zu::com::runtime::Serialized_payload&) { ++calls; });
    Raw_requester raw(probe::Probe::kName, "1");
    raw.call(kEchoMethod, {});
    // The reply is produced by the time limit, not by a task, so a single idle() may return too
    // early; the loop goes on until it is there.
    while (raw.replies().empty()) {
        idle();
    }
    // The caller gets the code for an expired limit, while the attached handler has not run at
    // all.
    EXPECT_EQ(raw.replies()[0].code, 0x86);
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(SkeletonTest, OneReplyPerRequestAndNoneWithoutReplyFunction)
{
    auto skeleton = offered(Method_call_processing_mode::kSequential);
    std::atomic<int> withoutReply{0};
    Method_impl<probe::Probe::echo> echo(skeleton->impl().port(), kEchoMethod,
                                         [&](std::uint16_t, Reply_function reply, const zu::com::runtime::Serialized_payload& request) {
                                             // A request sent without wanting a reply reaches the
                                             // handler with an empty reply function, which has to
                                             // be tested before use.
                                             if (!reply) {
                                                 ++withoutReply;
                                                 return;
                                             }
                                             Method_impl_base::reply_method(reply, zu::com::runtime::Serialized_payload(request.bytes()), 0);
                                             // The second reply to the same request is dropped:
                                             // the caller sees code 0 with {4, 2} and nothing of
                                             // 0x80.
                                             Method_impl_base::reply_method(reply, {}, 0x80);
                                         });
    requester->call(kEchoMethod, {4, 2});
    // The false asks for no reply, so this request adds to withoutReply but not to the replies.
    requester->call(kEchoMethod, {1}, false);
    idle();
    const auto replies = requester->replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_EQ(replies[0].payload, (probe::Bytes{4, 2}));
    EXPECT_EQ(withoutReply.load(), 1);
}

TEST_F(SkeletonTest, UnknownMethodsAndWithdrawalsAnswerTheCaller)
{
    auto skeleton = offered(Method_call_processing_mode::kSequential);
    std::vector<Reply_function> held;
    std::mutex heldMutex;
    Method_impl<probe::Probe::echo> echo(skeleton->impl().port(), kEchoMethod,
                                         [&](std::uint16_t, Reply_function reply, const zu::com::runtime::Serialized_payload&) {
                                             std::lock_guard<std::mutex> lock(heldMutex);
                                             held.push_back(std::move(reply));
                                         });
    // Index 3 is no method of this skeleton. Its request is answered with 0x82 without reaching
    // the echo handler, which is why held has one entry.
    requester->call(2 + 1, {});
    requester->call(kEchoMethod, {});
    idle();
    // The echo call is still open here, and the withdrawal itself answers it with 0xFF.
    skeleton->StopOfferService();
    idle();
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        ASSERT_EQ(held.size(), 1u);
        // The handler's own reply comes too late. It must be harmless and must not add a third
        // reply.
        Method_impl_base::reply_method(held[0], {}, 0);
    }
    idle();
    const auto replies = requester->replies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].code, 0x82);
    EXPECT_EQ(replies[1].code, 0xFF);
    EXPECT_EQ(incidents("Offer_service").size(), 1u);
    EXPECT_EQ(incidents("Stop_offer_service").size(), 1u);
}

}  // namespace
}  // namespace binding_test
