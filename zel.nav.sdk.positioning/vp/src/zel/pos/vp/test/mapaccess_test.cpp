// Map access: its answers while no map is installed, the database version record, the
// speed-class table, and a road network installed in place of the map.
#include <gtest/gtest.h>

#include <cstring>

#include "vptest/hostcontext.h"
#include "vpdrive/roadnetwork.h"
#include "zel/pos/vp/rawmembuffer.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpsignatures.h"

namespace {

using vptest::HostContext;
using vpdrive::RoadNetwork;

const int32_t kNetworkRect[4] = {1099000, 4799000, 1102000, 4801000};

class MapAccess : public ::testing::Test {
protected:
    MapAccess()
    {
        pl.ui16Signature = VP_SIG_PL;
        pl.SetUtilities(&host.utilities());
    }

    HostContext host;
    PL pl{nullptr};
};

TEST_F(MapAccess, NothingInstalledGivesTheEmptyResults)
{
    ASSERT_EQ(nullptr, vpPLGetMapProvider());
    EXPECT_EQ(0, vpPLPoolAddPLSegsInRect(&pl, kNetworkRect, nullptr));

    IVPDatabaseAccessor& accessor = IVPDatabaseAccessor::getInstance();
    EXPECT_NE(nullptr, dynamic_cast<NDSVPDatabaseAccessor*>(&accessor));
    EXPECT_EQ(nullptr, accessor.getSegmentAccessor(RoadNetwork::linkId(1), 1));

    std::unique_ptr<IDBNodeQuery> nodes = accessor.createDBNodeQuery();
    ASSERT_NE(nullptr, nodes);
    SuccessorInfoList successors;
    const int32_t i32Code = nodes->getSuccessorInfo(RoadNetwork::nodeId(2), successors);
    EXPECT_EQ(VP_ERR_MAP, HostContext::numberOf(i32Code));
    EXPECT_TRUE(successors.empty());
    VPNode node;
    node.x = 5;
    EXPECT_EQ(-1, nodes->getNode(RoadNetwork::nodeId(2), node));
    EXPECT_EQ(0, node.x);
    EXPECT_EQ(0, node.y);

    IShapePointQuery* pShape = accessor.getShapePointQuery();
    ASSERT_NE(nullptr, pShape);
    EXPECT_EQ(VP_ERR_MAP, HostContext::numberOf(pShape->queryShapePoints(RoadNetwork::linkId(1))));
    EXPECT_EQ(0, pShape->getNumShapePoints());
    EXPECT_EQ(&accessor, &IVPDatabaseAccessor::getInstance());
}

TEST_F(MapAccess, MapUseOnWithoutAMapEndsOffWithTheSpeedTableFilled)
{
    EXPECT_EQ(0, vpPLSetUseDbase(&pl, 1));
    EXPECT_EQ(0, pl.bUseDbase);
    EXPECT_FALSE(pl.isDatabaseUsable());
    const int32_t expected[VPPL_SPEED_CLASS_COUNT] = {4722, 4444, 4167, 3889, 3611, 3333, 3056, 2778,
                                                      2500, 2222, 1944, 1667, 1389, 1111, 833};
    for (int i = 0; i < VPPL_SPEED_CLASS_COUNT; ++i) {
        EXPECT_EQ(expected[i], pl.ai32SpeedClass[i]) << i;
        EXPECT_EQ((170018 - 10000 * i) / 36, pl.ai32SpeedClass[i]);
    }
    EXPECT_EQ(host.objectLock().locks(), host.objectLock().unlocks());
    EXPECT_GE(host.objectLock().locks(), 1);

    VPDBVersion version;
    std::memset(&version, 0xA5, sizeof version);
    const int32_t i32Code = vpPLGetDBVersion(&pl, &version);
    EXPECT_EQ(VP_ERR_MAP, HostContext::numberOf(i32Code));
    EXPECT_EQ("bUseDbase is FALSE", host.newestError());
    const VPDBVersion zero = {};
    EXPECT_EQ(0, std::memcmp(&zero, &version, sizeof version));
}

TEST_F(MapAccess, MapUseOffClearsItAndTheSearchCentre)
{
    pl.bUseDbase = 1;
    pl.bDbaseState = 1;
    pl.searchCentre.ui8Valid = 1;
    EXPECT_EQ(0, vpPLSetUseDbase(&pl, 0));
    EXPECT_EQ(0, pl.bUseDbase);
    EXPECT_EQ(0, pl.bDbaseState);
    EXPECT_EQ(0, pl.searchCentre.ui8Valid);
}

TEST_F(MapAccess, ABadSignatureOrAFailedLockChangesNothing)
{
    pl.ui16Signature = VP_SIG_FL;
    EXPECT_EQ(VP_ERR_SIG_PL, HostContext::numberOf(vpPLSetUseDbase(&pl, 1)));
    EXPECT_EQ(VP_ERR_SIG_PL, HostContext::numberOf(vpPLSetUseDbase(nullptr, 1)));
    VPDBVersion version = {};
    EXPECT_EQ(VP_ERR_SIG_PL, HostContext::numberOf(vpPLGetDBVersion(&pl, &version)));
    EXPECT_EQ(0, pl.ai32SpeedClass[0]);

    pl.ui16Signature = VP_SIG_PL;
    host.objectLock().failNextLock(-7);
    EXPECT_LT(vpPLSetUseDbase(&pl, 1), 0);
    EXPECT_EQ(0, pl.ai32SpeedClass[0]);
    EXPECT_EQ(0, host.objectLock().depth());
}

TEST(DBVersion, RecordOfAVersionText)
{
    VPDBVersion version = {};
    vpPLDBVersionFromText("123456789", &version);
    const uint8_t expected[VPDB_VERSION_SIZE] = {0x03, 0x76, 0xE7, 0xE6, 1};
    EXPECT_EQ(0, std::memcmp(expected, &version, VPDB_VERSION_SIZE));
    EXPECT_TRUE(vpPLDBVersionIsValid(&version));

    VPDBVersion other = {};
    vpPLDBVersionFromText("123456780", &other);
    EXPECT_TRUE(vpPLDBVersionDiffers(&version, &other));
    EXPECT_FALSE(vpPLDBVersionEqual(&version, &other));
    other = version;
    EXPECT_TRUE(vpPLDBVersionEqual(&version, &other));
    other.ui8Valid = 0;
    EXPECT_TRUE(vpPLDBVersionDiffers(&version, &other));

    vpPLDBVersionClear(&version);
    EXPECT_FALSE(vpPLDBVersionIsValid(&version));
}

TEST(DBVersion, ValidNeedsBothTheHashAndTheValidByte)
{
    const VPDBVersion zeroHash = {{0, 0, 1, 0}, 1};  // the record of a hash of 0
    const VPDBVersion noHash = {{0, 0, 0, 0}, 1};
    const VPDBVersion notValid = {{1, 2, 3, 4}, 0};
    EXPECT_TRUE(vpPLDBVersionIsValid(&zeroHash));
    EXPECT_FALSE(vpPLDBVersionIsValid(&noHash));
    EXPECT_FALSE(vpPLDBVersionIsValid(&notValid));
}

TEST(DBVersion, FiveBytesThroughARawBuffer)
{
    HostContext host;
    RawMemBuffer buffer;
    ASSERT_GE(buffer.Create(&host.utilities(), 1, 16), 0);
    const VPDBVersion written = {{0x03, 0x76, 0xE7, 0xE6}, 1};
    EXPECT_EQ(1, vpPLDBVersionWrite(&written, &buffer));
    EXPECT_EQ(VPDB_VERSION_SIZE, buffer.GetWritePosition());
    const uint8_t expected[VPDB_VERSION_SIZE] = {0x03, 0x76, 0xE7, 0xE6, 1};
    EXPECT_EQ(0, std::memcmp(expected, buffer.GetBlock(), VPDB_VERSION_SIZE));
    VPDBVersion read = {};
    EXPECT_EQ(1, vpPLDBVersionRead(&read, &buffer));
    EXPECT_TRUE(vpPLDBVersionEqual(&written, &read));
    EXPECT_EQ(0, buffer.Free());
}

TEST_F(MapAccess, AnInstalledNetworkAnswersInPlaceOfTheMap)
{
    RoadNetwork network;
    network.install();
    EXPECT_EQ(&network, &IVPDatabaseAccessor::getInstance());

    EXPECT_EQ(0, vpPLPoolAddPLSegsInRect(&pl, kNetworkRect, nullptr));
    EXPECT_EQ(RoadNetwork::links().size(), network.addedLinks().size());

    // The status is that of the last add; a failing add does not stop the others.
    int calls = 0;
    network.setSegmentAdder([&calls](PL*, const auto&, void*) { return ++calls == 1 ? -5 : 7; });
    EXPECT_EQ(7, vpPLPoolAddPLSegsInRect(&pl, kNetworkRect, nullptr));
    EXPECT_EQ(static_cast<int>(RoadNetwork::links().size()), calls);

    EXPECT_EQ(0, vpPLSetUseDbase(&pl, 1));
    EXPECT_EQ(1, pl.bUseDbase);
    VPDBVersion version = {};
    EXPECT_EQ(0, vpPLGetDBVersion(&pl, &version));
    VPDBVersion expected = {};
    vpPLDBVersionFromText(network.getVersionText(), &expected);
    EXPECT_TRUE(vpPLDBVersionEqual(&expected, &version));

    network.setVersionText("");
    EXPECT_EQ(0, vpPLGetDBVersion(&pl, &version));
    EXPECT_EQ(0, pl.bUseDbase);
    EXPECT_FALSE(vpPLDBVersionIsValid(&version));
}

TEST(MapProvider, RemovedWithTheNetwork)
{
    {
        RoadNetwork network;
        network.install();
        EXPECT_EQ(&network, vpPLGetMapProvider());
    }
    EXPECT_EQ(nullptr, vpPLGetMapProvider());
    EXPECT_NE(nullptr, dynamic_cast<NDSVPDatabaseAccessor*>(&IVPDatabaseAccessor::getInstance()));
}

}  // namespace
