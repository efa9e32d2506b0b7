/*
 * Checks the lifetime rules of the runtime object: a second one is refused while the first lives,
 * access to the pools without one throws, and a new one can follow once the old one is gone. The
 * other test builds a skeleton, a proxy, a search and an unanswered call on a runtime, destroys
 * the runtime first and then goes on using what is left. It covers both outcomes: calls that need
 * the service throw, while updates, withdrawals and late replies return quietly.
 */
#include "binding_fixture.h"
#include "probe_service.h"

#include "vo/com/exceptions.h"
#include "vo/com/testing/fake_service.h"

#include <mutex>

namespace binding_test {
namespace {

using vo::com::runtime::Component_singleton;

TEST(RuntimeTest, OneRuntimeAtATimeAndNoneMeansIllegalState)
{
    EXPECT_THROW(Component_singleton::get_thread_pool_factory(), vo::com::Illegal_state_exception);
    {
        // The block ends this runtime, which is what allows the construction of another one below
        // it.
        Component_singleton runtime("", false, vo::com::testing::one_worker_settings());
        EXPECT_THROW(Component_singleton("", false), vo::com::Illegal_state_exception);
        EXPECT_EQ(Component_singleton::get_thread_pool_factory()->get(0)->worker_count(), 1u);
        // With these settings pool 0 is there and index 1 is refused by an exception, not by a
        // null pointer.
        EXPECT_THROW(Component_singleton::get_thread_pool_factory()->get(1), vo::com::Invalid_argument_exception);
    }
    Component_singleton again("", false);
    // Default settings give pool 0 at least two workers, unlike the one-worker settings above.
    EXPECT_GE(Component_singleton::get_thread_pool_factory()->get(0)->worker_count(), 2u);
}

TEST(RuntimeTest, BindingObjectsThatOutliveTheRuntimeAreDestroyedSafely)
{
    auto runtime = std::make_unique<Component_singleton>("", false, vo::com::testing::one_worker_settings());
    auto skeleton = std::make_unique<probe::ProbeSkeleton>("1", vo::com::cpp_binding::Method_call_processing_mode::kParallel);
    // Both fields need a value before OfferService, which throws for a field that has none.
    skeleton->alpha.Update({1});
    skeleton->beta.Update({2});
    // Calls of echo are kept unanswered.
    std::vector<vo::com::cpp_binding::skeleton::Reply_function> held;
    std::mutex heldMutex;
    vo::com::cpp_binding::skeleton::Method_impl<probe::Probe::echo> echo(
        skeleton->impl().port(), probe::Probe::echo::kIndex,
        [&](std::uint16_t, vo::com::cpp_binding::skeleton::Reply_function reply, const zu::com::runtime::Serialized_payload&) {
            std::lock_guard<std::mutex> lock(heldMutex);
            // Moving the reply out of the handler leaves the call open, so pending is still
            // waiting when the runtime goes.
            held.push_back(std::move(reply));
        });
    skeleton->OfferService();
    auto proxy = std::make_unique<probe::ProbeProxy>(
        zu::com::runtime::Service_handle(probe::Probe::kName, "1", runtime->core()->transport));
    proxy->alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    proxy->alpha.SetReceiveHandler([] {});
    auto search = probe::ProbeProxy::start_find_service([](auto) {}, zu::com::runtime::Instance_id("*"), ara::com::logger());
    vo::com::testing::wait_until_idle();
    auto pending = proxy->echo(probe::Bytes{1});
    vo::com::testing::wait_until_idle();

    runtime.reset();
    // A call that was waiting fails as the instance went away; later calls fail at once.
    EXPECT_THROW(pending.get(), vo::com::Service_not_available_exception);
    EXPECT_THROW(proxy->alpha.Get(), vo::com::Service_not_available_exception);
    // From here to the replies below nothing is expected to throw; an escaping exception would
    // fail the test.
    skeleton->alpha.Update({3});
    proxy->alpha.GetNewSamples();
    probe::ProbeProxy::stop_find_service(search);
    skeleton->StopOfferService();
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        for (auto& reply : held) {
            // Answers a call whose runtime is gone and whose caller has already been given an
            // exception.
            vo::com::cpp_binding::skeleton::Method_impl_base::reply_method(reply, {}, 0);
        }
    }
    proxy.reset();
}

}  // namespace
}  // namespace binding_test
