// Messages from several threads while the data processor calculates (run under the thread checker).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "EngineDouble.h"
#include "veskcore/positioning/DatabaseEvent.h"
#include "zel/pos/vp/vpgps.h"

namespace vesktools {
namespace {

using testing::eventually;
using testing::Pipeline;

TEST(DataProcessorThreadTest, MessagesEnterTheEngineWhileACalculationRuns)
{
    constexpr int kFeeders = 3;
    constexpr int kMessages = 300;
    Pipeline p;
    ASSERT_TRUE(p.start());
    const veskcore::DatabaseEvent open(veskcore::DatabaseEvent::kOpen, nullptr, nullptr, nullptr, nullptr, "", false);
    ASSERT_TRUE(p.post(open));
    ASSERT_TRUE(eventually([&] { return p.processor().isReplayDone(); }));

    p.engine->holdCalculations();
    const int entered = p.engine->getEntered();
    p.sensors.triggerPositionCalculation();
    ASSERT_TRUE(p.engine->waitEntered(entered + 1));
    std::vector<std::thread> feeders;
    for (int f = 0; f < kFeeders; ++f) {
        feeders.emplace_back([&p] {
            GPSPositionMsg position;
            for (int i = 0; i < kMessages; ++i) {
                position.m_msg.ui32TimeStamp = static_cast<std::uint32_t>(i);
                p.sensors.handleMessage(&position);
                if (i % 50 == 0) {
                    p.sensors.triggerPositionCalculation();
                    (void)p.processor().getPendingMessageCount();
                }
            }
        });
    }
    for (auto& feeder : feeders) {
        feeder.join();
    }
    // Every message reached the engine while the calculation was still held.
    EXPECT_EQ(p.engine->messages, kFeeders * kMessages);
    EXPECT_EQ(p.engine->calculations, 1);  // the replay's only
    p.engine->releaseCalculations();
    EXPECT_TRUE(eventually([&] { return p.engine->calculations >= 3; }));
    veskcore::Error error;
    p.manager->stop(&error);
    p.manager->shutdown(&error);
}

}  // namespace
}  // namespace vesktools
