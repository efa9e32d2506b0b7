#include "binding_fixture.h"
#include "probe_service.h"

#include "vo/com/exceptions.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace binding_test {
namespace {

using probe::ProbeProxy;
using probe::ProbeSkeleton;
using vo::com::cpp_binding::Method_call_processing_mode;

// The required-service client pattern under load: every find result builds a new proxy under a
// mutex and subscribes it, receive handlers read the current proxy without that mutex, while the
// service publishes, is withdrawn and offered again, and another thread calls the getter.
class ChurnTest : public Binding_fixture {
protected:
    void SetUp() override
    {
        start_with_workers(3);
    }

    /// What a receive handler sees: read without the mutex (the find handler holds it while an
    /// old proxy is destroyed, which waits for that proxy's running handlers).
    std::shared_ptr<ProbeProxy> current() { return std::atomic_load(&proxy); }

    std::mutex proxyMutex;
    std::shared_ptr<ProbeProxy> proxy;
    std::atomic<int> received{0};
};

TEST_F(ChurnTest, ProxiesRebuiltWhileTheServicePublishesAndComesAndGoes)
{
    for (auto mode : {Method_call_processing_mode::kParallel, Method_call_processing_mode::kSequential}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ProbeSkeleton skeleton("1", mode);
        skeleton.alpha.Update({0});
        skeleton.beta.Update({0});
        auto search = ProbeProxy::start_find_service(
            [this](std::vector<zu::com::runtime::Service_handle> handles) {
                if (handles.empty()) {
                    return;
                }
                auto fresh = std::make_shared<ProbeProxy>(handles.front());
                std::lock_guard<std::mutex> lock(proxyMutex);
                std::atomic_exchange(&proxy, fresh);
                fresh->alpha.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
                fresh->alpha.SetReceiveHandler([this] {
                    if (auto p = current()) {
                        p->alpha.GetNewSamples();
                        if (!p->alpha.GetCachedSamples().empty()) {
                            ++received;
                        }
                    }
                });
            },
            zu::com::runtime::Instance_id("*"), ara::com::logger());
        skeleton.OfferService();
        std::atomic<bool> done{false};
        std::thread getter([&] {
            while (!done) {
                if (auto p = current()) {
                    try {
                        p->alpha.Get().get();
                    } catch (const std::exception&) {
                        // withdrawn meanwhile
                    }
                }
            }
        });
        for (std::uint32_t i = 1; i <= 60; ++i) {
            skeleton.alpha.Update({i});
            if (i % 20 == 0) {
                skeleton.StopOfferService();
                skeleton.OfferService();
            }
        }
        done = true;
        getter.join();
        idle();
        ProbeProxy::stop_find_service(search);
        skeleton.StopOfferService();
        std::atomic_store(&proxy, std::shared_ptr<ProbeProxy>());
        idle();
    }
    EXPECT_GT(received.load(), 0);
}

}  // namespace
}  // namespace binding_test
