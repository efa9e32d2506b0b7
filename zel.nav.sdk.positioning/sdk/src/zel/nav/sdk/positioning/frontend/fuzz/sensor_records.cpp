// Fuzz target: SDK sensor records with outside values become engine messages. Satellites are
// taken within the record's list, strongest first; validity states stay within 0 to 3.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zel/nav/sdk/positioning/frontend/SensorMessageConversion.h"

namespace {

using namespace zel::nav::sdk::positioning;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void fillHeader(FuzzedDataProvider& in, SensorCommonData& header)
{
    header.Timestamp = in.ConsumeIntegral<std::uint64_t>();
    header.ValidityState = in.ConsumeIntegral<std::uint32_t>();
    header.ErrorCause = in.ConsumeIntegral<std::uint32_t>();
    header.MsgContentValidInfo = in.ConsumeIntegral<std::uint64_t>();
    header.MsgSeqCount = in.ConsumeIntegral<std::uint16_t>();
    header.SensorID = in.ConsumeIntegral<std::int16_t>();
}

GNSSMessage gnssRecord(FuzzedDataProvider& in)
{
    GNSSMessage m;
    fillHeader(in, m.m_SensorCommonData);
    GNSSData& g = m.m_GNSSData;
    g.FixType = in.ConsumeIntegral<std::uint32_t>();
    g.LongitudeDMD = in.ConsumeIntegral<std::int32_t>();
    g.LatitudeDMD = in.ConsumeIntegral<std::int32_t>();
    g.Height = in.ConsumeIntegral<std::int32_t>();
    g.VelocityDown = in.ConsumeIntegral<std::int32_t>();
    g.PDOP = in.ConsumeIntegral<std::uint16_t>();
    g.GDOP = in.ConsumeIntegral<std::uint16_t>();
    g.TDOP = in.ConsumeIntegral<std::uint16_t>();
    g.iTOW = in.ConsumeIntegral<std::uint32_t>();
    g.GPSWeek = in.ConsumeIntegral<std::int16_t>();
    g.TimeValidity = in.ConsumeIntegral<std::uint16_t>();
    g.Year = in.ConsumeIntegral<std::uint16_t>();
    g.Month = in.ConsumeIntegral<std::int8_t>();
    g.Day = in.ConsumeIntegral<std::int8_t>();
    g.Hour = in.ConsumeIntegral<std::int8_t>();
    g.Minute = in.ConsumeIntegral<std::int8_t>();
    g.Second = in.ConsumeIntegral<std::int8_t>();
    g.NumSVUsed = in.ConsumeIntegral<std::int8_t>();
    m.m_GNSSSatInfo.NumberOfSatInfos = in.ConsumeIntegral<std::uint16_t>();
    m.m_GNSSSatInfo.m_Age = in.ConsumeIntegral<std::uint32_t>();
    for (GNSSSatEntry& e : m.m_GNSSSatInfo.m_GNSSSatEntries) {
        e.signalValue = in.ConsumeIntegral<std::uint8_t>();
        e.satelliteId = in.ConsumeIntegral<std::uint8_t>();
        e.elevationDeg = in.ConsumeIntegral<std::int8_t>();
        e.azimuthDeg = in.ConsumeIntegral<std::int16_t>();
        e.used = in.ConsumeIntegral<std::uint8_t>();
    }
    return m;
}

OpticalLaneMarkingData laneRecord(FuzzedDataProvider& in)
{
    OpticalLaneMarkingData d;
    fillHeader(in, d.m_SensorCommonData);
    d.L1 = in.ConsumeIntegral<std::uint16_t>();
    d.L3 = in.ConsumeIntegral<std::uint32_t>();
    d.L7 = in.ConsumeIntegral<std::uint8_t>();
    d.L8 = in.ConsumeIntegral<std::int8_t>();
    d.L9 = in.ConsumeIntegral<std::uint32_t>();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::uint32_t now = in.ConsumeIntegral<std::uint32_t>();
    const GNSSMessage gnss = gnssRecord(in);
    buildGPSPosition(gnss, now);
    buildGPSDilution(gnss, now);
    const GPSTimeMsg time = buildGPSTime(gnss, now);
    check(time.m_msg.ui32Status <= 3);
    buildGPSVelocity(gnss, now);
    const GPSSatMsg_t sat = buildGPSSatellites(gnss, now).m_msg;
    check(sat.ui8SatelliteCount <= 32 && sat.ui8SatelliteCount <= gnss.m_GNSSSatInfo.NumberOfSatInfos);
    for (unsigned i = 1; i < sat.ui8SatelliteCount; ++i) {
        check(sat.aSatellites[i - 1].ui16Value3 >= sat.aSatellites[i].ui16Value3);
    }

    DWSSensorData wheel;
    fillHeader(in, wheel.m_SensorCommonData);
    wheel.WheelID = in.ConsumeIntegral<std::uint16_t>();
    const DiffSpeedPulseMsg_t pulses = buildWheelPulses(wheel).m_msg;
    check(pulses.ui32WheelIndex <= 4 && pulses.ui32StatusCode <= 3);

    OpticalLaneMarkingDataArr lanes;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < count; ++i) {
        lanes.push_back(laneRecord(in));
    }
    const zel::pos::vp::CameraSensorMsg_t camera = buildCameraMessage(lanes).m_msg;
    for (const zel::pos::vp::CameraLine_t& line : camera.aLines) {
        check(line.ui8Code1 >= 1 && line.ui8Code1 <= 5 && line.ui8Code2 <= 7);
    }
    if (!lanes.empty()) {
        buildCameraMessage(lanes.front());
    }

    DigitalBarometerData baro;
    fillHeader(in, baro.m_SensorCommonData);
    baro.Altitude = in.ConsumeIntegral<std::int32_t>();
    buildPressure(baro);
    return 0;
}
