/*
 * Checks the geodesy functions and the UTM frame against known ellipsoid figures, round trips and
 * small offsets whose results can be worked out by hand. The geodesy tests chain free functions:
 * geodetic degrees to earth-centred metres, on to a local east-north-up plane or a turned frame,
 * and back. The UtmFrame tests depend on call order instead, because the first forward() fixes the
 * zone and hemisphere that later forward() and reverse() calls on the same object use. Each test
 * builds its own frame, so no state passes between them.
 */
#include "zav/geodesy/Geodesy.h"
#include "zav/geodesy/UtmFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace geodesy_test {

using namespace ZAV::geodesy;

// Frame headings are given in radians here, while latitudes and longitudes are in degrees.
constexpr double kPi = 3.141592653589793;

TEST(Geodesy, GeodeticToEcefOnTheEquatorAndAtThePole)
{
    const Eigen::Vector3d equator = geodeticToEcef({0.0, 0.0, 0.0});
    // At latitude, longitude and height zero, x is the ellipsoid's equatorial radius itself, so an
    // exact comparison holds.
    EXPECT_DOUBLE_EQ(equator.x(), 6378137.0);
    EXPECT_NEAR(equator.y(), 0.0, 1e-9);
    EXPECT_NEAR(equator.z(), 0.0, 1e-9);
    const Eigen::Vector3d pole = geodeticToEcef({90.0, 0.0, 0.0});
    // The polar radius is written to four decimals, hence the tolerance of 1e-4.
    EXPECT_NEAR(pole.z(), 6356752.3142, 1e-4);
    EXPECT_NEAR(pole.x(), 0.0, 1e-6);
}

TEST(Geodesy, EcefRoundTripBelowAMillimetre)
{
    const GeodeticPoint back = ecefToGeodetic(geodeticToEcef({48.1, 11.6, 500.0}));
    EXPECT_NEAR(back.latitude, 48.1, 1e-9);   // about 0.1 mm
    EXPECT_NEAR(back.longitude, 11.6, 1e-9);
    EXPECT_NEAR(back.height, 500.0, 1e-3);
}

TEST(Geodesy, LocalFrameIsEastNorthUp)
{
    const GeodeticPoint reference{48.1, 11.6, 500.0};
    const GeodeticPoint same = localToGeodetic({0.0, 0.0, 0.0}, reference);
    EXPECT_NEAR(same.latitude, 48.1, 1e-9);
    EXPECT_NEAR(same.longitude, 11.6, 1e-9);
    EXPECT_NEAR(same.height, 500.0, 1e-3);
    const GeodeticPoint east = localToGeodetic({100.0, 0.0, 0.0}, reference);
    // A step of 100 m along the tangent plane leaves the parallel slightly: about 100² ·
    // tan(48.1°) / (2 · 6.38e6) = 0.9 mm to the south, or 8e-9 degrees. The 1e-9 used above would
    // therefore be too tight.
    EXPECT_NEAR(east.latitude, 48.1, 1e-6);
    EXPECT_GT(east.longitude, 11.6);
    const LocalPoint local = geodeticToLocal(east, reference);
    EXPECT_NEAR(local.local.x(), 100.0, 1e-3);
    EXPECT_NEAR(local.local.y(), 0.0, 1e-3);
    // A frame turned to heading north (convention) has x pointing north.
    const Transform toNorthFrame = ecefToLocalTransform(reference, 0.0, true);
    const Eigen::Vector3d north = applyTransform(toNorthFrame, geodeticToEcef(localToGeodetic({0.0, 50.0, 0.0}, reference)));
    EXPECT_NEAR(north.x(), 50.0, 1e-3);
    EXPECT_NEAR(north.y(), 0.0, 1e-3);
    // Both frames share one origin, so only the turn counts. B's x axis lies a quarter turn
    // counter-clockwise from A's, which puts A's x direction on B's negative y axis.
    const Transform aToB = frameToFrameTransform(reference, 0.0, reference, kPi / 2, false);
    const Eigen::Vector3d turned = applyTransformToDirection(aToB, {1.0, 0.0, 0.0});
    EXPECT_NEAR(turned.x(), 0.0, 1e-9);
    EXPECT_NEAR(turned.y(), -1.0, 1e-9);
}

TEST(Geodesy, PlanarFrameTransform)
{
    // The third component of each pose is its heading. Turning the offset (10, 0) by -90 degrees
    // into B gives (0, -10).
    const Transform t = planarFrameTransform({10.0, 0.0, 0.0}, {0.0, 0.0, kPi / 2}, false);
    const Eigen::Vector3d p = applyTransform(t, Eigen::Vector2d(0.0, 0.0));
    EXPECT_NEAR(p.x(), 0.0, 1e-9);   // A's origin lies 10 m east of B, on B's negative y axis
    EXPECT_NEAR(p.y(), -10.0, 1e-9);
}

TEST(Geodesy, CheckCovariance)
{
    const Transform turn = planarFrameTransform({0.0, 0.0, 0.7}, {0.0, 0.0, 0.0}, false);
    // A turn leaves the identity matrix as it is, so it stays a valid covariance.
    EXPECT_NO_THROW(checkCovariance(Eigen::Matrix2d::Identity(), turn));
    Eigen::Matrix2d bad;
    // Symmetric, but with eigenvalues 3 and -1, so one direction would have a negative variance.
    bad << 1.0, 2.0, 2.0, 1.0;
    testing::internal::CaptureStdout();
    // The exception is caught here so that the test still reaches GetCapturedStdout, which ends
    // the capture.
    try {
        checkCovariance(bad, Transform::Identity());
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid covariance");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in line 260 of file interfaces/Tavin_interfaces/basic_types: Invalid covariance.\n");
}

TEST(UtmFrame, FirstSampleFixesZoneAndHemisphere)
{
    UtmFrame frame;
    EXPECT_FALSE(frame.isSet());
    EXPECT_EQ(frame.zone(), 32);
    // Longitude 13.25 gives zone floor((13.25 + 180) / 6) + 1 = 33, replacing the 32 reported
    // before the first sample.
    const UtmPoint berlin = frame.forward(52.5, 13.25);
    EXPECT_TRUE(frame.isSet());
    EXPECT_EQ(berlin.zone, 33);
    EXPECT_TRUE(berlin.north);
    EXPECT_EQ(frame.outputFrame()->zone, 33);
    double lat = 0.0;
    double lon = 0.0;
    frame.reverse(berlin.easting, berlin.northing, lat, lon);
    EXPECT_NEAR(lat, 52.5, 1e-9);
    EXPECT_NEAR(lon, 13.25, 1e-9);  // not 7.25 as zone 32 would give
    // A sample west of the zone border stays in zone 33.
    const UtmPoint west = frame.forward(52.5, 11.9);
    EXPECT_EQ(west.zone, 33);
    EXPECT_LT(west.easting, berlin.easting);
    EXPECT_GT(berlin.easting - west.easting, 80000.0);
    EXPECT_LT(berlin.easting - west.easting, 100000.0);
}

// Northing counts from 0 at the equator in the northern hemisphere, so a point 0.001 degrees south
// gets about -110 m instead of jumping by the southern offset of 10,000,000 m. Tracks across the
// equator stay continuous this way.
TEST(UtmFrame, AcrossTheEquatorTheHemisphereStays)
{
    UtmFrame frame;
    frame.forward(0.001, 9.0);
    const UtmPoint south = frame.forward(-0.001, 9.0);
    EXPECT_TRUE(south.north);
    EXPECT_LT(south.northing, 0.0);
    double lat = 0.0;
    double lon = 0.0;
    frame.reverse(south.easting, south.northing, lat, lon);
    EXPECT_NEAR(lat, -0.001, 1e-9);
}

TEST(UtmFrame, ASampleOutsideTheFrameMarksItForRenewal)
{
    UtmFrame frame;
    frame.forward(48.0, 11.0);
    // The first sample fixed zone 32, and longitude 60 lies 51 degrees from its central meridian
    // at 9. The failed call only marks the frame; the zone is chosen anew after renew().
    EXPECT_THROW(frame.forward(48.0, 60.0), GeographicLib::GeographicErr);
    EXPECT_TRUE(frame.needsRenewal());
    frame.renew();
    EXPECT_FALSE(frame.isSet());
    EXPECT_EQ(frame.outputFrame()->zone, 32);
    EXPECT_FALSE(frame.needsRenewal());
    // The next sample fixes the zone again: (60 + 180) / 6 + 1 = 41.
    EXPECT_EQ(frame.forward(48.0, 60.0).zone, 41);
}

}  // namespace geodesy_test
