/*
 * Checks the search for service instances through ProbeProxy, with a Fake_service offering and
 * withdrawing them. The fixture's find() records the instance names of each result from the
 * handler, on a worker, and seen() reads them back under the same mutex. Tests call idle() after a
 * change so that its result is recorded before the next one, then compare the whole sequence of
 * lists. Stopping during a run and throwing are tested with handlers of their own.
 */
#include "binding_fixture.h"
#include "probe_service.h"

#include "vo/com/testing/fake_service.h"

#include <future>
#include <mutex>

namespace binding_test {
namespace {

using vo::com::testing::Fake_service;
using Handles = std::vector<zu::com::runtime::Service_handle>;

class FindServiceTest : public Binding_fixture {
protected:
    vo::com::cpp_binding::proxy::Find_service_handle find(const std::string& instance = "*")
    {
        return probe::ProbeProxy::start_find_service(
            [this](Handles handles) {
                std::vector<std::string> names;
                for (const auto& h : handles) {
                    names.push_back(h.get_instance_id().to_string());
                }
                // Taken only for the append; the names are collected before it, so seen() is
                // hardly held up.
                std::lock_guard<std::mutex> lock(mutex);
                results.push_back(names);
            },
            zu::com::runtime::Instance_id(instance), ara::com::logger());
    }

    std::vector<std::vector<std::string>> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }

    std::mutex mutex;
    std::vector<std::vector<std::string>> results;
};

using Lists = std::vector<std::vector<std::string>>;

// The search reports the present state first, here an empty list, then one list per change.
// Instance "2" stays ahead of "1" because the list follows the order of the offers, not of the
// names.
TEST_F(FindServiceTest, ListsBeforeAndAfterOffersInOrderAndEmptyAfterWithdrawal)
{
    Fake_service service(probe::Probe::kName);
    auto handle = find();
    idle();
    service.offer("2");
    idle();
    service.offer("1");
    idle();
    service.stop_offer("2");
    idle();
    service.stop_offer("1");
    idle();
    EXPECT_EQ(seen(), (Lists{{}, {"2"}, {"2", "1"}, {"1"}, {}}));
    EXPECT_EQ(incidents("Find_service_start").size(), 1u);
    EXPECT_EQ(incidents("Find_service_result").size(), 5u);
}

// The instance "1" offered beforehand does not show up: the first list is empty and the second
// holds just "7".
TEST_F(FindServiceTest, AnInstanceTextFindsOnlyThatInstance)
{
    Fake_service service(probe::Probe::kName);
    service.offer("1");
    auto handle = find("7");
    idle();
    service.offer("7");
    idle();
    EXPECT_EQ(seen(), (Lists{{}, {"7"}}));
}

TEST_F(FindServiceTest, SearchNumbersCountPerInterface)
{
    auto first = find();
    auto second = find();
    EXPECT_EQ(second.number(), first.number() + 1);
    // The last start incident belongs to the second search, so it must carry that search's number.
    EXPECT_NE(incidents("Find_service_start").back().find("\"4_find_service_id\":" + std::to_string(second.number())),
              std::string::npos);
}

TEST_F(FindServiceTest, StopEndsTheSearchAndLaterResultsAreDropped)
{
    Fake_service service(probe::Probe::kName);
    auto handle = find();
    idle();
    probe::ProbeProxy::stop_find_service(handle);
    service.offer("1");
    idle();
    EXPECT_EQ(seen(), (Lists{{}}));
    EXPECT_EQ(incidents("Find_service_stop").size(), 1u);
}

// Leaving the inner block destroys the handle without a stop call; the later offer must then add
// no list.
TEST_F(FindServiceTest, DestroyingTheHandleEndsTheSearch)
{
    Fake_service service(probe::Probe::kName);
    {
        auto handle = find();
        idle();
    }
    service.offer("1");
    idle();
    EXPECT_EQ(seen(), (Lists{{}}));
}

TEST_F(FindServiceTest, StopElsewhereWaitsForTheRunningHandlerButNotOnItsOwnStrand)
{
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::unique_ptr<vo::com::cpp_binding::proxy::Find_service_handle> handle;
    std::atomic<bool> handlerDone{false};
    handle = std::make_unique<vo::com::cpp_binding::proxy::Find_service_handle>(probe::ProbeProxy::start_find_service(
        [&](Handles) {
            // A promise can be set once only. That holds here because no service is offered, so
            // the handler runs just for the first, empty list.
            entered.set_value();
            released.wait();
            handlerDone = true;
        },
        zu::com::runtime::Instance_id("*"), ara::com::logger()));
    entered.get_future().wait();
    auto stopper = std::async(std::launch::async, [&] { probe::ProbeProxy::stop_find_service(*handle); });
    // A timeout after 100 ms shows that the stop is still blocked by the handler. Once released,
    // handlerDone must be set by the time the stop returns.
    EXPECT_EQ(stopper.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    stopper.get();
    EXPECT_TRUE(handlerDone.load());

    // Called in the handler itself, the stop returns at once.
    std::promise<void> stoppedInside;
    vo::com::cpp_binding::proxy::Find_service_handle* self = nullptr;
    // Held until self points to the handle: the handler may start on the worker before
    // start_find_service has returned, and would otherwise use a null pointer.
    std::mutex selfMutex;
    std::unique_lock<std::mutex> hold(selfMutex);
    auto inner = probe::ProbeProxy::start_find_service(
        [&](Handles) {
            std::lock_guard<std::mutex> lock(selfMutex);
            probe::ProbeProxy::stop_find_service(*self);
            stoppedInside.set_value();
        },
        zu::com::runtime::Instance_id("*"), ara::com::logger());
    self = &inner;
    hold.unlock();
    stoppedInside.get_future().wait();
    idle();
}

// The exception must not leave the worker; its text and the service name end up in a single
// incident.
TEST_F(FindServiceTest, AThrowingHandlerIsTraced)
{
    auto handle = probe::ProbeProxy::start_find_service([](Handles) { throw std::runtime_error("no proxy"); },
                                                        zu::com::runtime::Instance_id("*"), ara::com::logger());
    idle();
    const auto traces = incidents("Find_service_handler_exception");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("no proxy"), std::string::npos);
    EXPECT_NE(traces[0].find(probe::Probe::kName), std::string::npos);
}

}  // namespace
}  // namespace binding_test
