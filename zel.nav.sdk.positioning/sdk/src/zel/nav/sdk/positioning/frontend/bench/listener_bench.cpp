// GNSS records per second through the sensor-message listener and the live sensor manager into
// a data processor that only counts.
#include <benchmark/benchmark.h>

#include <atomic>

#include "veskcore/positioning/Error.h"
#include "vesktools/IDataProcessor.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/common/logging/Logger.h"
#include "zel/pos/vp/records/vpsensormessage.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorManager.h"
#include "zel/nav/sdk/positioning/frontend/ZELSensorMessageListener.h"

namespace {

using namespace zel::nav::sdk::positioning;

class CountingProcessor : public vesktools::IDataProcessor {
public:
    void triggerPositionCalculation() override { ++triggers; }
    void handleMessage(const ISensorMessage* pMsg, veskcore::Error*, veskcore::Sint32) override
    {
        types += pMsg->getMsgType();
    }
    void setGyroProcessor(IPosProcessor*) override {}

    std::atomic<long> triggers{0};
    std::atomic<long> types{0};
};

/// A 3D fix with twelve used satellites of twenty.
GNSSMessage gnssFix()
{
    GNSSMessage m;
    m.m_SensorCommonData.Timestamp = 1000;
    m.m_SensorCommonData.MsgContentValidInfo = 0x3F;
    m.m_GNSSData.FixType = 3;
    m.m_GNSSData.LongitudeDMD = 113456789;
    m.m_GNSSData.LatitudeDMD = 481234567;
    m.m_GNSSData.PDOP = 12;
    m.m_GNSSData.HDOP = 9;
    m.m_GNSSData.Year = 2020;
    m.m_GNSSData.Month = 9;
    m.m_GNSSData.Day = 13;
    m.m_GNSSData.TimeValidity = 7;
    m.m_GNSSSatInfo.NumberOfSatInfos = 20;
    for (int i = 0; i < 20; ++i) {
        GNSSSatEntry& e = m.m_GNSSSatInfo.m_GNSSSatEntries[i];
        e.satelliteId = static_cast<std::uint8_t>(i + 1);
        e.signalValue = static_cast<std::uint8_t>(20 + (i * 7) % 30);
        e.used = i % 5 < 3 ? 1 : 0;
    }
    return m;
}

/// The listener's trace lines off, as in a vehicle: the figure is the conversion and hand-over.
void quietLoggers()
{
    for (const char* name : {"sdk.pos", "sdk.pos.src", "zel.nav.sdk.positioning"}) {
        zel::common::logging::getLogger(name).getWriter()->clearBackEnds();
    }
}

void BM_GnssRecordThroughListenerAndSensorManager(benchmark::State& state)
{
    quietLoggers();
    CountingProcessor processor;
    ZELSensorManager manager;
    veskcore::Error error;
    manager.setDataProcessor(&processor);
    manager.initSensors(&error);
    manager.startSensors(&error);
    GnssTimeProvider timeProvider;
    ZELSensorMessageListener listener(&timeProvider);
    listener.attachSensorManager(&manager);
    const GNSSMessage fix = gnssFix();
    for (auto _ : state) {
        listener.onNewMessage(fix);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 6, benchmark::Counter::kIsRate);
    listener.detachSensorManager();
    manager.onStop(&error);
}
BENCHMARK(BM_GnssRecordThroughListenerAndSensorManager);

}  // namespace
