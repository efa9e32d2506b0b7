/*
 * Checks ZavDriver against a scripted fusion library for single rules, and against the real one
 * for a simulated drive. The driver works through pointers to the fixture's library holder, rings
 * and storage, so a test prepares these, calls the driver and reads them back, while dropped and
 * refused samples are counted from the captured log. Tests that use the library call initialise
 * first, because that is where the driver makes it. The drive test runs sixteen one-second cycles
 * of feeding, optimising, estimating and checking for NaN.
 */
#include "posegraphdriver/ZavDriver.h"

#include "egoconversions/GnssToEgoData.h"
#include "egoconversions/MotionToEgoData.h"
#include "output/GnssOutputContext.h"
#include "params/PosParams.h"
#include "persistency/Persistency.h"
#include "persistency/testsupport/TempStorageFolder.h"
#include "rings/SampleAgeRing.h"
#include "rings/SampleRing.h"
#include "testsupport/ScriptedBaseLib.h"
#include "zav/filter/testsupport/ScriptedFilterChain.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/time/manual_time.h"
#include "xog/services/diag/service/diagnosisServiceImpl.h"
#include "xog/services/diagnosticdatadistribution/client/diagDataDistClientImpl.h"
#include "zav/filter/AbsPoseFilterChain.h"
#include "zav/filter/OdometryFilterChain.h"

#include <GeographicLib/UTMUPS.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kYawMask;
using pos::egodata::zeroEgoData;
using pos::output::GnssOutputContext;

namespace zav_driver_test {

using ara::log::LogLevel;
using goc::testsupport::ScriptedBaseLib;

constexpr std::int64_t kNowNs = 1000000000000;  // 1,000,000 s

// Packs three doubles in the machine's own byte order at offsets 0, 8 and 16. The 24 bytes match
// ZavDriver::kLastCoordinatesSize, so a change of the stored layout has to be followed here.
Persistency::Bytes coordinates(double lat, double lon, double yaw)
{
    Persistency::Bytes bytes(24);
    std::memcpy(bytes.data(), &lat, 8);
    std::memcpy(bytes.data() + 8, &lon, 8);
    std::memcpy(bytes.data() + 16, &yaw, 8);
    return bytes;
}

// Only the time stamps differ between the samples. Everything else stays as zeroEgoData gives it,
// so a test sets just the values it is about.
SampleBuffer bufferOf(std::initializer_list<std::int64_t> times)
{
    SampleBuffer buffer(kSampleRingCapacity);
    for (const std::int64_t t : times) {
        TEgoData e = zeroEgoData();
        e.timeStamp = t;
        buffer.push_back(e);
    }
    return buffer;
}

// Member order matters: the driver keeps the addresses of the library holder, the storage and the
// rings, so they are declared before it and outlive it. The library comes after params because it
// is built over a parameter set that must outlive it, and members are destroyed in reverse order.
class ZavDriverTest : public ::testing::Test {
protected:
    ZavDriverTest()
    {
        // Counting the libraries made here lets a test tell a recreated library from one that was
        // only reset. The scripted reset result is set to true so that the reset tests see a
        // library that agrees to it.
        driver.setLibraryFactory([this](const goc::lib::BaseLibParams* p) {
            auto made = std::make_unique<ScriptedBaseLib>(p);
            made->resetResult = true;
            ++created;
            return made;
        });
    }
    // The cast is unchecked. It holds only once initialise has filled the holder from the scripted
    // factory, or a test has put in a type derived from ScriptedBaseLib; it must not be used in
    // the drive fixture, which holds the real library.
    ScriptedBaseLib& lib() { return static_cast<ScriptedBaseLib&>(*library); }

    persistency_testing::TempStorageFolder folder;
    ara::log::testing::CaptureSink log;
    ara::time::testing::ManualTime clock{kNowNs};
    Persistency persistency{"POS_Key_Value_Port", ara::log::CreateLogger("DBAC", "Persistency access")};
    PosParams params{persistency};
    SampleRing gnssRing;
    SampleRing odometryRing;
    diagDataDistClient::diagDataDistClientImpl adaptation;
    diagnosisService::diagnosisServiceImpl diagnosis;
    ZavDriver::Library library;
    ZavDriver driver{&library, &persistency, &gnssRing, &odometryRing, &adaptation, &diagnosis};
    int created = 0;
    GnssOutputContext context;
    SampleAgeRing ages;
    ZAV_Filter::testing::ScriptedFilterChain<ZAV_Filter::AbsPoseFilterChain> absChain;
    ZAV_Filter::testing::ScriptedFilterChain<ZAV_Filter::OdometryFilterChain> odometryChain;
};

TEST_F(ZavDriverTest, StoredLastPositionSeedsTwoGnssRecordsFiftyMillisecondsApart)
{
    ASSERT_TRUE(persistency.controlledSaveBinaryData(coordinates(48.1, 11.5, 0.25), "lastCoordinates"));
    // Both the stored block and this switch have to be in place before initialise, since the
    // seeding happens inside it.
    params.initGocWithLastKnownPosition = true;
    driver.initialise(params);

    const SampleBuffer seeded = gnssRing.takeAll();
    ASSERT_EQ(seeded.size(), 2u);
    // The clock's 1,000,000,000,000 ns are 1,000,000,000 us, so the older record is stamped
    // 999,950,000 and the newer one carries the present time.
    EXPECT_EQ(std::int64_t{seeded[0].timeStamp}, kNowNs / 1000 - 50000);
    EXPECT_EQ(std::int64_t{seeded[1].timeStamp}, kNowNs / 1000);
    for (const TEgoData& e : seeded) {
        EXPECT_DOUBLE_EQ(double{e.values.LAT}, 48.1);
        EXPECT_DOUBLE_EQ(double{e.values.LON}, 11.5);
        EXPECT_DOUBLE_EQ(double{e.values.Yaw}, 0.25);
        EXPECT_EQ(std::uint16_t{e.validityMasks[kLatMask]}, 1);
        EXPECT_EQ(std::uint16_t{e.validityMasks[kYawMask]}, 9);
    }
    EXPECT_EQ(log.count(ara::log::kDefaultContextId, LogLevel::kInfo, "Initializing graph with last known position"),
              1u);
}

TEST_F(ZavDriverTest, UnusableStoredBlocksSeedNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In turn: latitude above 90, latitude NaN, longitude below -180, one byte too many and eight
    // bytes too few. NaN needs its own case because every ordered comparison with it is false, so
    // a test for "too large" or "too small" alone would let it through.
    const std::vector<Persistency::Bytes> blocks = {
        coordinates(91.0, 11.0, 0.0), coordinates(nan, 11.0, 0.0), coordinates(48.0, -180.5, 0.0),
        Persistency::Bytes(25, 0), Persistency::Bytes(16, 0)};
    for (const auto& block : blocks) {
        ASSERT_TRUE(persistency.controlledSaveBinaryData(block, "lastCoordinates"));
        // Seeding is called directly, without initialise, so no library exists here; the stored
        // block and the GNSS ring are all this case involves.
        EXPECT_FALSE(driver.seedWithLastPosition());
        EXPECT_EQ(gnssRing.size(), 0u);
    }
}

TEST_F(ZavDriverTest, WithoutSeedingOrStoredBlockTheRingStaysEmpty)
{
    params.initGocWithLastKnownPosition = false;
    // The block is a usable one, so an empty ring after initialise can only come from the switch
    // being off.
    ASSERT_TRUE(persistency.controlledSaveBinaryData(coordinates(48.1, 11.5, 0.25), "lastCoordinates"));
    driver.initialise(params);
    EXPECT_EQ(gnssRing.size(), 0u);
    // With the block gone, the direct call bypasses the switch and shows that a missing entry is
    // reported as false.
    persistency.remove("lastCoordinates");
    EXPECT_FALSE(driver.seedWithLastPosition());
}

/// Refuses the first global pose it is given and takes the rest.
struct RefusesFirstPose : ScriptedBaseLib {
    using ScriptedBaseLib::ScriptedBaseLib;
    // The base class still sees every pose, but its own result is dropped. The counter is compared
    // before it is raised: 0 > 0 refuses the first pose, 1 > 0 takes the second.
    bool addGlobalPose(const goc::AbsPoseEstimate& pose, std::uint64_t source) override
    {
        ScriptedBaseLib::addGlobalPose(pose, source);
        return given++ > 0;
    }
    int given = 0;
};

TEST_F(ZavDriverTest, GnssFeedingCountsDroppedAndRefusedRecords)
{
    driver.initialise(params);
    // The swap comes after initialise, which would otherwise replace this library with one from
    // the factory. The driver sees it because it points to the holder and not to the library.
    library = std::make_unique<RefusesFirstPose>(&params.zavParams);
    const SampleBuffer records = bufferOf({100, 200, 300});
    // The chain drops 100, so 200 is the first pose to reach the library and is refused, and 300
    // is taken. That gives three records, two after preprocessing and one taken by the library.
    absChain.scriptDrop();
    EXPECT_TRUE(driver.feedGnss(records, absChain, context, ages));
    EXPECT_TRUE(driver.gnssAccepted());
    std::size_t rejections = 0;
    std::vector<std::string> summary;
    for (const auto& r : log.records()) {
        if (!r.arguments.empty() && r.arguments[0] == "GNSS sample rejected by GOC, timestamp ") {
            ++rejections;
            EXPECT_EQ(r.arguments.at(1), "200");
        }
        if (!r.arguments.empty() && r.arguments[0] == "there are") {
            summary = r.arguments;
        }
    }
    EXPECT_EQ(rejections, 1u);
    ASSERT_GE(summary.size(), 4u);
    EXPECT_EQ(summary[1], "3");
    // The totals are read from the end of the message, so the check does not depend on how many
    // arguments stand between the record count and them.
    EXPECT_EQ(summary[summary.size() - 4], " after preprocessing: ");
    EXPECT_EQ(summary[summary.size() - 3], "2");
    EXPECT_EQ(summary[summary.size() - 2], " taken by GOC: ");
    EXPECT_EQ(summary[summary.size() - 1], "1");
}

TEST_F(ZavDriverTest, OdometryYawIsBroughtIntoTheHalfOpenCircle)
{
    driver.initialise(params);
    SampleBuffer records = bufferOf({100});
    // 3.5 lies just above pi, so one full turn is taken off and about -2.783 reaches the library.
    records[0].values.Yaw = 3.5;
    records[0].variances.X = 0.1;
    records[0].variances.Yaw = 0.3;
    EXPECT_TRUE(driver.feedOdometry(records, odometryChain, ages));
    const auto given = lib().givenOdometry();
    ASSERT_EQ(given.size(), 1u);
    EXPECT_NEAR(given[0].first.getTheta(), 3.5 - 2.0 * M_PI, 1e-12);
    EXPECT_DOUBLE_EQ(given[0].first.getVarianceX(), 0.1);
    EXPECT_DOUBLE_EQ(given[0].first.getCovarianceXY(), 0.0);
    EXPECT_EQ(given[0].second, 0u);
    // The interval is closed below and open above: -pi stays as it is, while pi itself turns into
    // -pi.
    EXPECT_DOUBLE_EQ(ZavDriver::normaliseYaw(-M_PI), -M_PI);
    EXPECT_NEAR(ZavDriver::normaliseYaw(M_PI), -M_PI, 1e-12);
}

TEST_F(ZavDriverTest, NaNCheckResetsOnlyWhenBothErrorsAreInvalid)
{
    driver.initialise(params);
    struct Case {
        double before;
        double after;
        bool reset;
    };
    const double nan = std::nan("");
    // A negative error counts as invalid just as NaN does, which the last case shows with -2.0
    // before and NaN after. One valid error on either side is enough to prevent the reset.
    for (const Case c : {Case{nan, 1.0, false}, Case{1.0, -1.0, false}, Case{nan, nan, true}, Case{-2.0, nan, true}}) {
        lib().error2Before = c.before;
        lib().error2After = c.after;
        // The same library serves all cases and its call list keeps growing, so only the calls
        // made after this point are counted.
        const std::size_t callsBefore = lib().calls().size();
        std::int64_t next = 999;
        EXPECT_EQ(driver.checkForNaN(5, next), c.reset);
        // The start time 5 is written to next only on a reset; otherwise the caller's 999 stays
        // untouched.
        EXPECT_EQ(next, c.reset ? 5 : 999);
        const auto calls = lib().calls();
        const std::size_t resets =
            std::count(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end(), std::string("reset"));
        EXPECT_EQ(resets, c.reset ? 1u : 0u);
    }
}

TEST_F(ZavDriverTest, TimingControllerOnlyWhenSetAlsoAfterRecreate)
{
    std::mutex lock;
    std::atomic<bool> flag{true};
    params.useTimingController = false;
    driver.initialise(params);
    EXPECT_EQ(library->getTimingController(), nullptr);
    EXPECT_TRUE(driver.recreate(params, lock, flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(library->getTimingController(), nullptr);
    // One library comes from initialise and one from recreate, so recreating builds a new object
    // instead of resetting the old one.
    EXPECT_EQ(created, 2);

    params.useTimingController = true;
    // The first recreate cleared the flag, so it is raised again before the second.
    flag = true;
    driver.recreate(params, lock, flag);
    EXPECT_NE(library->getTimingController(), nullptr);
}

TEST_F(ZavDriverTest, ResetDropsOdometryAndClearsTheGnssAcceptance)
{
    driver.initialise(params);
    EXPECT_TRUE(driver.feedGnss(bufferOf({1}), absChain, context, ages));
    EXPECT_TRUE(driver.gnssAccepted());
    TEgoData e = zeroEgoData();
    odometryRing.push(e);
    gnssRing.push(e);
    EXPECT_TRUE(driver.reset());
    EXPECT_FALSE(driver.gnssAccepted());
    EXPECT_EQ(odometryRing.size(), 0u);
    // The two rings are treated differently: waiting odometry is discarded, while the GNSS record
    // pushed before the reset is kept.
    EXPECT_EQ(gnssRing.size(), 1u);
    // Still one library made, so reset worked on the existing object.
    EXPECT_EQ(created, 1);
}

/// A drive east at about 10 m/s through UTM zone 32 north, fed through the application's own
/// input conversions and filter chains into the fusion library, one cycle a second as the
/// pose-graph thread runs it.
class ZavDriverDriveTest : public ZavDriverTest {
protected:
    static constexpr std::int64_t kStartUs = 1000000000;  // 1000 s
    // An easting of 500,000 m is the central meridian of a UTM zone, where grid north and true
    // north agree. The drive leaves it by only 160 m, so a yaw of 90 degrees stays east in the
    // grid as well.
    static constexpr double kEasting = 500000.0;
    static constexpr double kNorthing = 5300000.0;
    static constexpr double kSpeed = 10.0;
    static constexpr std::int64_t kGnssPeriodUs = 100000;
    static constexpr std::int64_t kOdometryPeriodUs = 20000;

    ZavDriverDriveTest()
    {
        // The real library replaces the scripted factory before initialise uses it. The driver
        // also gets the chain's own UTM frame, so both work on one shared object when the driver
        // renews it.
        driver.setLibraryFactory([](const goc::lib::BaseLibParams* p) { return std::make_unique<goc::lib::BaseLib>(p); });
        driver.setUtmFrame(gnssChain.frame());
        driver.initialise(params);
    }

    static double eastingAt(std::int64_t t) { return kEasting + kSpeed * static_cast<double>(t - kStartUs) * 1e-6; }

    static TEgoData gnssAt(std::int64_t t)
    {
        using xog::services::gnss::datatypes::ValueType;
        double lat = 0.0;
        double lon = 0.0;
        GeographicLib::UTMUPS::Reverse(32, true, eastingAt(t), kNorthing, lat, lon);
        xog::services::gnss::datatypes::DT_positions_struct p;
        p.latitude = lat;
        p.latitudeValueType = ValueType::PhysicalValue;
        p.longitude = lon;
        p.longitudeValueType = ValueType::PhysicalValue;
        p.yawAngle = 90.0f;  // east
        p.yawAngleValueType = ValueType::PhysicalValue;
        // A speed that changes a little from fix to fix, as a real one does.
        p.speed2D = static_cast<float>(kSpeed + 0.01 * static_cast<double>((t / kGnssPeriodUs) % 3));
        p.speed2DValueType = ValueType::PhysicalValue;
        p.preciseLocalTimeSeconds = static_cast<std::uint32_t>(t / 1000000);
        p.preciseLocalTimeSecondsValueType = ValueType::PhysicalValue;
        // The remainder is taken first and then scaled: 1,000,100,000 us becomes 1000 s and
        // 100,000,000 ns. The largest result, 999,999,000, fits 32 bits.
        p.preciseLocalTimeNanoseconds = static_cast<std::uint32_t>(t % 1000000 * 1000);
        p.preciseLocalTimeNanosecondsValueType = ValueType::PhysicalValue;
        return pos::egoconversions::convertGnssToEgoData(p);
    }

    static TEgoData odometryAt(std::int64_t t, double x)
    {
        odometryClient::MotionStruct m;
        m.timestamp = static_cast<std::uint64_t>(t);
        m.velocities.velocity = static_cast<float>(kSpeed);
        m.velocities.velocityVariance = 0.01f;
        m.pose2D.positionX = x;
        m.pose2D.positionXVariance = 0.01f;
        m.pose2D.positionY = 0.0;
        m.pose2D.positionYVariance = 0.01f;
        m.pose2D.heading = 90.0f;
        m.pose2D.headingVariance = 0.01f;
        return pos::egoconversions::convertMotionToEgoData(m);
    }

    /// One pose-graph cycle over the second that ends at `end`, the odometry's x NaN at `nanAt`:
    /// true when it gave an estimate (east of the truth by `error`); `reset` tells whether the NaN
    /// check reset the graph.
    bool cycle(std::int64_t end, std::int64_t nanAt, double& error, bool& reset)
    {
        SampleBuffer gnss(kSampleRingCapacity);
        // Starting one period after the previous end keeps neighbouring cycles from sharing a time
        // stamp; each second holds 10 fixes and, below, 50 odometry samples.
        for (std::int64_t t = end - 1000000 + kGnssPeriodUs; t <= end; t += kGnssPeriodUs) {
            gnss.push_back(gnssAt(t));
        }
        SampleBuffer odometry(kSampleRingCapacity);
        for (std::int64_t t = end - 1000000 + kOdometryPeriodUs; t <= end; t += kOdometryPeriodUs) {
            const double x = static_cast<double>(t - kStartUs) * 1e-6 * kSpeed;
            odometry.push_back(odometryAt(t, t == nanAt ? std::nan("") : x));
        }
        // Odometry is fed only if the GNSS feeding succeeded, and the graph is optimised only if
        // both did.
        const bool taken = driver.feedGnss(gnss, gnssChain, context, gnssAges) &&
                           driver.feedOdometry(odometry, odometryChain, odometryAges);
        const bool optimised = taken && library->updatePoseAndVelocityGraph();
        std::int64_t timeOfInterest = end;
        goc::AbsPoseEstimate pose;
        goc::VelocityEstimate velocity;
        const bool estimated = library->estimatePoseAndVelocity(timeOfInterest, pose, velocity);
        std::int64_t next = 0;
        reset = driver.checkForNaN(end, next);
        // The truth is taken at timeOfInterest and not at end, so the comparison stays right if
        // the estimate call moves that time.
        error = pose.getX() - eastingAt(timeOfInterest);
        return optimised && estimated && std::isfinite(pose.getX()) && std::isfinite(pose.getY());
    }

    ZAV_Filter::AbsPoseFilterChain gnssChain;
    ZAV_Filter::OdometryFilterChain odometryChain;
    SampleAgeRing gnssAges;
    SampleAgeRing odometryAges;
};

TEST_F(ZavDriverDriveTest, AnOdometrySampleThatIsNotANumberCostsTheWindowNoEstimate)
{
    constexpr int kCycles = 16;
    constexpr int kNaNCycle = 8;
    // This is 7.5 s after the start, inside the eighth cycle. It must fall on the 20 ms odometry
    // grid, because cycle compares time stamps for equality.
    const std::int64_t nanAt = kStartUs + (kNaNCycle - 1) * 1000000 + 500000;
    for (int k = 1; k <= kCycles; ++k) {
        // Clearing the log each time keeps the summary found below from being one of an earlier
        // cycle.
        log.clear();
        double error = 0.0;
        bool reset = false;
        const bool estimated = cycle(kStartUs + k * 1000000, nanAt, error, reset);
        EXPECT_FALSE(reset) << k;
        if (k >= 2) {
            EXPECT_TRUE(estimated) << k;
            // Half a metre is 50 ms of travel at 10 m/s. The first cycle is left out of this
            // check.
            EXPECT_LT(std::fabs(error), 0.5) << k;
        }
        if (k == kNaNCycle) {
            // The chain passed the sample, and the library took it.
            std::vector<std::string> summary;
            // GNSS and odometry summaries both begin with "there are", so the third argument picks
            // the odometry one. Its totals of 50 and 50 include the NaN sample.
            for (const auto& r : log.records()) {
                if (r.arguments.size() > 3 && r.arguments[0] == "there are" &&
                    r.arguments[2] == "odometry motions in the buffer, source frequency is") {
                    summary = r.arguments;
                }
            }
            ASSERT_GE(summary.size(), 4u);
            EXPECT_EQ(summary[summary.size() - 3], "50");
            EXPECT_EQ(summary[summary.size() - 1], "50");
        }
    }
}

}  // namespace zav_driver_test
