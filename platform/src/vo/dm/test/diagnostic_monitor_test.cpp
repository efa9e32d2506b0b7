/*
 * Runs the diagnostic tester against live skeletons in one process: a monitor that sends action
 * bytes and takes InitMonitor, and a DID service that answers Read and Cancel. The fixture holds
 * the runtime whose transport joins both sides, a clock set by hand and a log sink, so that
 * arrival times and logged incidents can be compared exactly. Its tests offer a skeleton, wait
 * until the tester has seen the offer, and only then call or send. The skeletons note what reached
 * them under a mutex, and the test bodies read copies of those notes.
 */
#include "ara/log/capture.h"
#include "ara/time/manual_time.h"
#include "vo/com/cpp_binding/logger.h"
#include "vo/com/cpp_binding/shared_payload.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/dm/dem/skeleton/diagnostic_monitor_skeleton.h"
#include "vo/dm/testing/diagnostic_tester.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using vo::com::cpp_binding::Method_call_processing_mode;
using vo::com::cpp_binding::skeleton::Method_impl;
using vo::com::cpp_binding::skeleton::Method_impl_base;
using vo::com::cpp_binding::skeleton::Reply_function;
using vo::dm::dem::skeleton::DiagnosticMonitorSkeleton;
using vo::dm::testing::DiagnosticTester;
using vo::dm::types::InitMonitorReasonType;
using vo::dm::types::MonitorActionType;
using zu::com::runtime::Serialized_payload;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kGnssInput = 8638721;  // 0x83D101
constexpr std::chrono::milliseconds kLimit{10000};

// A monitor implementation with the least InitMonitor handler: one reason byte in, code 0 out.
class TestMonitor : public DiagnosticMonitorSkeleton {
public:
    // The instance name is the id in decimal, the form the tester turns back into a number:
    // 8638721 becomes "8638721".
    explicit TestMonitor(std::uint32_t dfccId)
        : DiagnosticMonitorSkeleton(std::to_string(dfccId), Method_call_processing_mode::kParallel)
    {
        registerInitMonitorHandler(vo::dm::testing::kInitMonitorMethod,
                                   [this](std::uint16_t, Reply_function reply, const Serialized_payload& request) {
                                       // Must come before the read of byte 0 below. An empty
                                       // request gets code 0x80 and never reaches InitMonitor, so
                                       // it leaves no entry in reasons().
                                       if (request.empty()) {
                                           Method_impl_base::reply_method(reply, {}, 0x80);
                                           return;
                                       }
                                       const auto reason = static_cast<InitMonitorReasonType>(request.data()[0]);
                                       // The continuation holds its own copy of the reply
                                       // function, as it may run after this handler has returned.
                                       // Code 0 goes out only once get() has returned.
                                       InitMonitor(reason).then([reply](zu::com::Future<void> done) {
                                           done.get();
                                           Method_impl_base::reply_method(reply, {}, 0);
                                       });
                                   });
    }

    zu::com::Future<void> InitMonitor(InitMonitorReasonType reason) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reasons.push_back(reason);
        return zu::com::make_ready_future();
    }

    std::vector<InitMonitorReasonType> reasons() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reasons;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<InitMonitorReasonType> m_reasons;
};

// A DID service as subsystem code builds one from the binding's parts: Cancel (0) and Read (1).
struct StatusInputs {
    // Must match the tester's table entry for 0x14A0 letter by letter; otherwise the offer is not
    // found and waitForDid runs into its limit.
    static constexpr const char* kName = "xog::services::diag::d_14a0::DataIdentifier_PositioningStatusInputs";
    static constexpr std::uint16_t kEventCount = 0;
    static constexpr std::uint16_t kMethodCount = 2;
    struct Cancel {
        using Output = void;
        static constexpr std::uint16_t kIndex = 0;
    };
    struct Read {
        using Output = Bytes;
        static constexpr std::uint16_t kIndex = 1;
    };
};

class StatusInputsSkeleton : public ara::com::internal::skeleton::Skeleton<StatusInputs> {
public:
    // Instance "1" is the one the tester watches for DID services. The base is built first, so
    // impl().port() can be used for both methods.
    explicit StatusInputsSkeleton(Bytes answer)
        : Skeleton("1", Method_call_processing_mode::kParallel),
          m_answer(std::move(answer)),
          m_cancel(impl().port(), StatusInputs::Cancel::kIndex,
                   [](std::uint16_t, Reply_function reply, const Serialized_payload&) {
                       // Cancel leaves no trace in m_requests, so requests() lists the Read calls
                       // alone.
                       Method_impl_base::reply_method(reply, {}, 0);
                   }),
          m_read(impl().port(), StatusInputs::Read::kIndex,
                 [this](std::uint16_t, Reply_function reply, const Serialized_payload& request) {
                     {
                         // The inner block ends the lock before the reply is built and sent.
                         std::lock_guard<std::mutex> lock(m_mutex);
                         m_requests.push_back(request.bytes());
                     }
                     // The bytes are appended, so the size given here is room and not length: the
                     // 11 status bytes arrive as 11 bytes.
                     auto buffer = vo::com::cpp_binding::get_shared_payload(m_answer.size());
                     buffer->insert(buffer->end(), m_answer.begin(), m_answer.end());
                     Method_impl_base::reply_method(reply, buffer, 0);
                 })
    {
    }

    std::vector<Bytes> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    // The data stands before the two methods because members are built in this order and destroyed
    // in reverse: the handlers that use the data come last and go first.
    Bytes m_answer;
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_requests;
    Method_impl<StatusInputs::Cancel> m_cancel;
    Method_impl<StatusInputs::Read> m_read;
};

class DiagnosticMonitorTest : public ::testing::Test {
protected:
    ara::log::testing::CaptureSink sink{ara::log::LogLevel::kDebug};
    ara::time::testing::ManualTime clock{0};
    vo::com::runtime::Component_singleton runtime{"", false};
    // Stays below the runtime: its constructor takes the transport from there, and being destroyed
    // first it can drop its watches and subscriptions while the runtime still exists.
    DiagnosticTester tester;

    std::vector<std::string> incidents(const std::string& id) const
    {
        std::vector<std::string> found;
        for (const auto& record : sink.records()) {
            // The closing quote is part of the search text, so an id that merely begins with the
            // wanted one does not match.
            if (record.contextId == vo::com::cpp_binding::Logger::kContextId &&
                record.text.find("\"1_id\":\"" + id + "\"") != std::string::npos) {
                found.push_back(record.text);
            }
        }
        return found;
    }
};

TEST_F(DiagnosticMonitorTest, TesterSeesTheActionByteOfTheMonitorWithItsInstanceAndTime)
{
    // Subscribes before the monitor exists. When the offer is found later, the tester sees the
    // instance is already subscribed and adds nothing, so two sends give two records and not four.
    tester.subscribeMonitor(kGnssInput);
    TestMonitor monitor(kGnssInput);
    monitor.OfferService();
    ASSERT_TRUE(tester.waitForMonitor(kGnssInput, kLimit));

    clock.setMilliseconds(1500);
    monitor.MonitorAction.Send(MonitorActionType::kFailed);
    // The tester reads the clock when a sample arrives. Without this wait the clock could move on
    // first and the sample be stamped 2000 ms instead of 1500.
    ASSERT_TRUE(tester.waitForMonitorActions(1, kLimit));
    clock.setMilliseconds(2000);
    monitor.MonitorAction.Send(MonitorActionType::kPassed);
    ASSERT_TRUE(tester.waitForMonitorActions(2, kLimit));

    const auto actions = tester.monitorActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].dfccId, kGnssInput);
    EXPECT_EQ(actions[0].instance, "8638721");
    EXPECT_EQ(actions[0].sample, Bytes{1});
    EXPECT_EQ(actions[0].time, std::chrono::milliseconds(1500));
    EXPECT_EQ(actions[1].sample, Bytes{0});
    EXPECT_EQ(actions[1].time, std::chrono::milliseconds(2000));

    const auto sent = incidents("Event_update_tx");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("\"2_data\":{\"1_enum\":1}"), std::string::npos) << sent[0];
    EXPECT_EQ(incidents("Service_skeleton_constructed").size(), 1u);
    monitor.StopOfferService();
}

TEST_F(DiagnosticMonitorTest, InitMonitorWithReasonZeroReachesTheImplementationAsClearAndIsAnsweredWithZero)
{
    TestMonitor monitor(kGnssInput);
    monitor.OfferService();
    ASSERT_TRUE(tester.waitForMonitor(kGnssInput, kLimit));

    // A plain 0 picks the overload with the reason byte, so the request is the single byte 0.
    const auto reply = tester.initMonitor(kGnssInput, 0);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->code, 0);
    EXPECT_TRUE(reply->payload.empty());
    EXPECT_EQ(tester.initMonitor(kGnssInput, 2)->code, 0);
    // Each call returned only after its reply, so the list has call order: 0 is kClear, 2 is
    // kReenabled.
    EXPECT_EQ(monitor.reasons(), (std::vector<InitMonitorReasonType>{InitMonitorReasonType::kClear,
                                                                      InitMonitorReasonType::kReenabled}));

    // The raw form reaches the handler as it stands.
    EXPECT_EQ(tester.initMonitor(kGnssInput, Bytes{})->code, 0x80);
    monitor.StopOfferService();
}

TEST_F(DiagnosticMonitorTest, MonitorsFoundOfferedAreSubscribedAndListedInOfferOrder)
{
    // The larger id is offered first, so the order expected below cannot come from sorting by id.
    TestMonitor second(8639747);
    TestMonitor first(8638720);
    second.OfferService();
    first.OfferService();
    ASSERT_TRUE(tester.waitForMonitors(2, kLimit));
    EXPECT_EQ(tester.offeredMonitors(), (std::vector<std::uint32_t>{8639747, 8638720}));

    // No subscribeMonitor is needed: the tester subscribes a monitor under the same lock that
    // makes it count as offered, so after waitForMonitors both are subscribed.
    first.MonitorAction.Send(MonitorActionType::kPassed);
    ASSERT_TRUE(tester.waitForMonitorActions(1, kLimit));
    EXPECT_EQ(tester.monitorActions()[0].dfccId, 8638720u);

    second.StopOfferService();
    first.StopOfferService();
    // A call to a withdrawn monitor still yields a reply, with code 0xFF, and not an empty
    // optional.
    EXPECT_EQ(tester.initMonitor(8638720, 0)->code, 0xFF);  // withdrawn
}

TEST_F(DiagnosticMonitorTest, DidSkeletonBuiltFromTheBindingsPartsAnswersReadAndCancel)
{
    const Bytes statuses{2, 2, 3, 3, 3, 3, 3, 2, 2, 2, 3};
    StatusInputsSkeleton did(statuses);
    did.OfferService();
    ASSERT_TRUE(tester.waitForDid(0x14A0, kLimit));
    EXPECT_EQ(tester.offeredDids(), std::vector<std::uint16_t>{0x14A0});

    const auto read = tester.read(0x14A0);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->code, 0);
    EXPECT_EQ(read->payload, statuses);
    const auto cancel = tester.cancel(0x14A0);
    ASSERT_TRUE(cancel.has_value());
    EXPECT_EQ(cancel->code, 0);
    EXPECT_TRUE(cancel->payload.empty());

    // The four bytes of the empty map with one byte more: the request must arrive unchanged,
    // neither cut nor refused.
    const Bytes trailing{0, 0, 0, 0, 0xAB};
    EXPECT_EQ(tester.read(0x14A0, trailing)->code, 0);
    // The first entry is the default request of read(); the Cancel call between the two reads does
    // not show.
    EXPECT_EQ(did.requests(), (std::vector<Bytes>{vo::dm::testing::kEmptyMap, trailing}));

    // A known identifier goes to the transport and comes back with a code, while an unknown one
    // throws before any call is made.
    EXPECT_EQ(tester.read(0x14A1)->code, 0xFF);  // not offered
    EXPECT_THROW(tester.read(0x1234), std::invalid_argument);
    did.StopOfferService();
}

// Needs no fixture, since the lookup reads a constant table and touches no runtime.
TEST(DiagnosticTester, KnowsTheSevenDidServices)
{
    EXPECT_STREQ(vo::dm::testing::didServiceName(0x14A2), "xog::services::diag::d_14a2::DataIdentifier_PositioningMMPos");
    EXPECT_STREQ(vo::dm::testing::didServiceName(0x1191),
                 "xog::services::diag::d_1191::DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived");
    EXPECT_EQ(vo::dm::testing::didServiceName(0x14A4), nullptr);
}

}  // namespace
