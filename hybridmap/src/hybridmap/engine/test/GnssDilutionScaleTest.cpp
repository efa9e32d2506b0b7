// The dilution of precision from the GNSS service's quality record through the SDK's GNSS message
// and the engine's DOP message to the filter's position noise: one scale end to end.
#include "hybridmap/engine/messages/GnssMessageFill.h"

#include "zel/nav/sdk/positioning/frontend/SensorMessageConversion.h"
#include "zel/pos/vp/vpflparams.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vpkf.h"

#include <gtest/gtest.h>

namespace hybridmap {
namespace {

namespace sdk = zel::nav::sdk::positioning;
namespace gnss = xog::services::gnss::datatypes;

constexpr auto kPhysicalValue = gnss::ValueType::PhysicalValue;

gnss::DT_positions_struct fixAtMonaco()
{
    gnss::DT_positions_struct p;
    p.latitude = 43.73;
    p.latitudeValueType = kPhysicalValue;
    p.longitude = 7.42;
    p.longitudeValueType = kPhysicalValue;
    p.altitudeWGS84 = 40.0f;
    p.altitudeWGS84ValueType = kPhysicalValue;
    p.yawAngle = 90.0f;
    p.yawAngleValueType = kPhysicalValue;
    p.speed2D = 10.0f;
    p.speed2DValueType = kPhysicalValue;
    return p;
}

gnss::DT_positionsQuality_struct qualityWithHdop(float hdop)
{
    gnss::DT_positionsQuality_struct q;
    q.hDOP = hdop;
    q.hDOPValueType = kPhysicalValue;
    q.statusFixType = 3u;
    q.satsInUse = 10u;  // no penalty for few satellites
    q.satsInUseValueType = kPhysicalValue;
    return q;
}

// The filter's sigma is HDOP x VPFL_STD_GPS (2500 cm), within 25 m and 500 m: the service's HDOP
// reaches it as the same number, whatever scale each message carries it in.
TEST(GnssDilutionScale, TheServicesHdopReachesTheFiltersSigmaUnscaled)
{
    struct Case {
        float hdop;
        std::uint16_t sdkHundredths;
        std::uint16_t engineValue;
        double sigmaCm;
    };
    const Case cases[] = {
        {0.9f, 90, 900, 2500.0},  // 2250 cm, raised to the smallest sigma; 0.9f is 0.8999999762
        {1.3f, 130, 1300, 3250.0},
        {2.5f, 250, 2500, 6250.0},
        {4.0f, 400, 4000, 10000.0},
        {30.0f, 3000, 30000, 50000.0},  // 75000 cm, cut to the largest sigma
    };
    ASSERT_DOUBLE_EQ(2500.0, vpFLParams().dStdGps);
    const KF kf;
    for (const Case& c : cases) {
        sdk::GNSSMessage message;
        gnssmessage::fillFromGnss(message, fixAtMonaco(), qualityWithHdop(c.hdop));
        EXPECT_EQ(c.sdkHundredths, message.m_GNSSData.HDOP) << c.hdop;
        const GPSDOPMsg_t dop = sdk::buildGPSDilution(message, 1000).m_msg;
        EXPECT_EQ(VP_GPS_STATUS_FIX, dop.ui32Status) << c.hdop;
        EXPECT_EQ(c.engineValue, dop.aui16Dop[KF_DOP_HDOP_FIELD]) << c.hdop;
        EXPECT_DOUBLE_EQ(c.sigmaCm, vpKFGPSStdDev(&kf, dop)) << c.hdop;
    }
}

}  // namespace
}  // namespace hybridmap
