// The skeletons on the binding, driven through the diagnostic tester: the 30 offered instances,
// Read and Cancel on the wire with their faults, InitMonitor, and deinit.
#include "DiagnosisFixture.h"

#include "xog/services/diag/did/DidSkeletons.h"
#include "xog/services/diag/skeleton/HandlerRegistration.h"

#include "vo/com/testing/raw_requester.h"

#include <atomic>
#include <thread>

namespace diagnosis_test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using vo::dm::testing::MethodReply;

Bytes be32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<std::uint32_t> expectedMonitors()
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 8638720; id <= 8638734; ++id) {
        ids.push_back(id);
    }
    for (std::uint32_t id = 8638752; id <= 8638755; ++id) {
        ids.push_back(id);
    }
    ids.push_back(8639489);
    for (std::uint32_t id = 8639745; id <= 8639747; ++id) {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

class Skeletons : public DiagnosisFixture {
protected:
    Skeletons() : DiagnosisFixture(LogLevel::kVerbose) {}

    MethodReply read(std::uint16_t did, Bytes request = vo::dm::testing::kEmptyMap)
    {
        const auto reply = tester.read(did, std::move(request));
        EXPECT_TRUE(reply);
        return reply.value_or(MethodReply{0xEE, {}});
    }

    std::vector<std::string> incidents(const std::string& id) const
    {
        std::vector<std::string> found;
        for (const auto& text : log.texts("ACOM")) {
            if (text.find("\"1_id\":\"" + id + "\"") != std::string::npos) {
                found.push_back(text);
            }
        }
        return found;
    }
};

TEST_F(Skeletons, ThirtyInstancesAreOfferedMonitorsInAscendingOrderAndASecondDeinitDoesNothing)
{
    offer();
    EXPECT_TRUE(service.areSkeletonsOffered());
    EXPECT_EQ(tester.offeredDids(), (std::vector<std::uint16_t>{0x1190, 0x1191, 0x1192, 0x14A0, 0x14A1, 0x14A2, 0x14A3}));
    const auto monitors = tester.offeredMonitors();
    EXPECT_EQ(monitors, expectedMonitors());
    EXPECT_EQ(monitors.front(), 8638720u);
    EXPECT_EQ(monitors.back(), 8639747u);
    EXPECT_EQ(incidents("Offer_service").size(), 30u);

    service.deinit();
    EXPECT_EQ(incidents("Stop_offer_service").size(), 30u);
    EXPECT_TRUE(service.monitorSkeletonIds().empty());
    vo::com::testing::wait_until_idle();
    EXPECT_TRUE(tester.offeredDids().empty());
    EXPECT_TRUE(tester.offeredMonitors().empty());
    service.deinit();
    EXPECT_EQ(incidents("Stop_offer_service").size(), 30u);
}

TEST_F(Skeletons, ReadRepliesCarryTheRecordsInTheirWireForm)
{
    offer();
    service.setSensorSetup(service.getSensorSetup());
    const auto inputs = read(0x14A0);
    EXPECT_EQ(inputs.code, 0);
    EXPECT_EQ(inputs.payload, (Bytes{2, 2, 3, 3, 3, 3, 3, 2, 2, 2, 3}));
    EXPECT_EQ(read(0x14A1).payload, (Bytes{2, 2, 0}));
    EXPECT_EQ(read(0x1190).payload, (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read(0x1192).payload, (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0}));

    const auto mmPos = read(0x14A2);
    ASSERT_EQ(mmPos.payload.size(), 73u);
    EXPECT_EQ(Bytes(mmPos.payload.begin(), mmPos.payload.begin() + 4), (Bytes{0, 0, 0, 5}));
    EXPECT_EQ(Bytes(mmPos.payload.begin() + 67, mmPos.payload.end()), (Bytes{0, 0, 0, 2, 0, 0}));

    service.systemStatus[4] = 0x02;  // the first 16-bit value is 0x0102
    service.systemStatus[5] = 0x01;
    EXPECT_EQ(service.getSystemValue16(4), 0x0102);
    const auto system = read(0x14A3);
    EXPECT_EQ(system.payload, (Bytes{0, 2, 0, 2, 1, 2, 0, 0, 0, 0, 0, 0, 2, 2}));

    const auto response = incidents("Method_call_response_tx");
    ASSERT_FALSE(response.empty());
    EXPECT_NE(response.back().find("\"2_data\":{\"1_generated_type\":{\"10_uint8\":2,\"1_uint8\":0,"), std::string::npos)
        << response.back();
}

TEST_F(Skeletons, BadRequestsAreAnsweredWithCode0x80AndTheImplementationIsNotCalled)
{
    offer();
    const Bytes entry = cat({be32(1), Bytes{'k'}, be32(1), Bytes{'v'}});  // 10 bytes
    struct Case {
        const char* name;
        Bytes request;
        std::uint8_t code;
        std::size_t size;
    };
    const Case cases[] = {
        {"empty map", be32(0), 0, 11},
        {"empty payload", {}, 0x80, 0},
        {"length 200 in 20 bytes", cat({be32(200), Bytes(16, 0)}), 0x80, 0},
        {"length 4 before a 10-byte entry", cat({be32(4), entry}), 0x80, 0},
        {"string count 0xFFFFFFFF", cat({be32(8), be32(0xFFFFFFFF), Bytes(4, 0)}), 0x80, 0},
        {"repeated key", cat({be32(20), entry, entry}), 0, 11},
        {"bytes after the map", cat({be32(0), Bytes{9, 9}}), 0, 11},
    };
    for (const auto& c : cases) {
        const auto reply = read(0x14A0, c.request);
        EXPECT_EQ(reply.code, c.code) << c.name;
        EXPECT_EQ(reply.payload.size(), c.size) << c.name;
    }
    const auto failed = incidents("Method_call_request_process");
    const auto withText = std::count_if(failed.begin(), failed.end(), [](const std::string& t) {
        return t.find("Deserialization calculated invalid end position.") != std::string::npos;
    });
    EXPECT_EQ(withText, 1);

    const auto cancel = tester.cancel(0x14A3);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->code, 0);
    EXPECT_TRUE(cancel->payload.empty());
    const auto emptyInit = tester.initMonitor(kPosInputGnss, Bytes{});
    ASSERT_TRUE(emptyInit);
    EXPECT_EQ(emptyInit->code, 0x80);
}

TEST_F(Skeletons, ARequestWithoutReplyFunctionIsTracedWithCode10AndNotAnswered)
{
    offer();
    vo::com::testing::Raw_requester requester(vo::dm::testing::didServiceName(0x14A0), "1");
    requester.call(1, be32(0), false);
    vo::com::testing::wait_until_idle();
    EXPECT_TRUE(requester.replies().empty());
    const auto errors = incidents("Method_call_request_err");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"5_error_code\":10"), std::string::npos) << errors[0];
}

TEST_F(Skeletons, InitMonitorClearsAnErrorReReportsAVerdictAndIgnoresUnknownReasons)
{
    offer();
    setNow(kStartUs + kTimeoutUs + 1);
    service.checkMonitors();  // the silent inputs go to Error
    ASSERT_EQ(service.getInputStatus()[0], kStatusError);
    const auto before = actions().size();
    newLines();

    setNow(kStartUs + kTimeoutUs + 100);
    ASSERT_TRUE(tester.initMonitor(kPosInputGnss, 0));
    auto lines = newLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DiagnosticMonitor::InitMonitor for service 8638721(POS_Input_GNSS) reason is kClear");
    EXPECT_EQ(lines[1],
              "diagnosticMonitorServiceImpl::sendEvent(), id 8638721 (0x83d101) = POS_Input_GNSS, action 0 = kPassed");
    EXPECT_EQ(service.getInputStatus()[0], kStatusNominal);
    EXPECT_EQ(service.getLastRefresh(kPosInputGnss), kStartUs + kTimeoutUs + 100);

    service.systemStatus[1] = 1;
    ASSERT_TRUE(tester.initMonitor(kPosZavSystem, 0));
    EXPECT_EQ(service.getSystemStatus()[1], 1);
    ASSERT_TRUE(tester.initMonitor(kPosInputOdometry, 1));
    EXPECT_EQ(newLines().back(),
              "diagnosticMonitorServiceImpl::sendEvent(), id 8638722 (0x83d102) = POS_Input_Odometry, action 1 = "
              "kFailed");
    ASSERT_TRUE(tester.initMonitor(kPosInputOdometry, 3));
    EXPECT_TRUE(newLines().empty());

    const auto received = actions();
    ASSERT_EQ(received.size(), before + 3);
    EXPECT_EQ(received[before], (std::pair<std::uint32_t, int>{kPosInputGnss, 0}));
    EXPECT_EQ(received[before + 1], (std::pair<std::uint32_t, int>{kPosZavSystem, 1}));
    EXPECT_EQ(received[before + 2], (std::pair<std::uint32_t, int>{kPosInputOdometry, 1}));
}

// A data-identifier skeleton whose Read completes with the application error.
class FailingInputs
    : public xog::services::diag::d_14a0::skeleton::DataIdentifier_PositioningStatusInputsSkeleton {
public:
    FailingInputs()
        : xog::services::diag::d_14a0::skeleton::DataIdentifier_PositioningStatusInputsSkeleton(
              "1", vo::com::cpp_binding::Method_call_processing_mode::kParallel)
    {
        calls::registerDidHandlers(*this);
    }
    zu::com::Future<void> Cancel(const xog::services::diag::did::MetaInfo&) override
    {
        throw std::runtime_error("call failed");
    }
    zu::com::Future<ReadOutput> Read(const xog::services::diag::did::MetaInfo&) override
    {
        ++reads;
        zu::com::Promise<ReadOutput> promise;
        promise.set_exception(std::make_exception_ptr(InterfaceType::UDSServiceFailed(0x31)));
        return promise.get_future();
    }
    std::atomic<int> reads{0};
};

TEST_F(Skeletons, AnApplicationErrorInTheFutureGoesOutWithItsCodeAndByteAThrowingCallWith0x80)
{
    FailingInputs failing;
    failing.OfferService();
    ASSERT_TRUE(tester.waitForDid(0x14A0, kLimit));
    EXPECT_EQ(read(0x14A0, {}).code, 0x80);
    EXPECT_EQ(failing.reads.load(), 0);  // an undecodable request never reaches the implementation
    const auto reply = read(0x14A0);
    EXPECT_EQ(failing.reads.load(), 1);
    EXPECT_EQ(reply.code, 2);
    EXPECT_EQ(reply.payload, Bytes{0x31});
    const auto response = incidents("Method_call_response_tx");
    ASSERT_EQ(response.size(), 1u);
    EXPECT_NE(response[0].find("Exception: DataIdentifier_PositioningStatusInputs::UDSServiceFailed::2"),
              std::string::npos);
    EXPECT_NE(response[0].find("\"6_error_code\":2"), std::string::npos);
    const auto cancel = tester.cancel(0x14A0);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->code, 0x80);
    failing.StopOfferService();
}

}  // namespace diagnosis_test

namespace diagnosis_test {

// Handlers, checks, reads and two concurrent deinit calls (main thread and signal handling).
TEST_F(Skeletons, ConcurrentFeedingReadingAndTwoDeinitCallsStopEverythingOnce)
{
    offer();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            service.refreshMonitor(kPosInputGnss);
            service.setZavState(true);
            service.systemStatus[2] = 7;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
            service.checkMonitors();
            service.setSensorSetup({1, 1, 0, 0, 0, 0, 0, 1, 1, 1, static_cast<std::uint8_t>(i % 2)});
        }
    });
    for (int i = 0; i < 10; ++i) {
        tester.read(static_cast<std::uint16_t>(i % 2 ? 0x14A2 : 0x14A3));
        tester.initMonitor(kPosInputOdometry, 1);
    }
    threads.emplace_back([&] { service.deinit(); });
    threads.emplace_back([&] { service.deinit(); });
    threads[2].join();
    threads[3].join();
    stop = true;
    threads[0].join();
    threads[1].join();
    EXPECT_EQ(incidents("Stop_offer_service").size(), 30u);
    EXPECT_FALSE(service.areSkeletonsOffered());
}

}  // namespace diagnosis_test
