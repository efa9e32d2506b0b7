/*
 * Turns landmarks of five kinds into GML features in longitude and latitude. The public overloads
 * all lead into one template, which copies a landmark, takes its column texts, converts the copy
 * according to its coordinate format and passes the points to the base class. A landmark that
 * cannot be written ends its own kind, while the collection writer goes on with the next kind. The
 * six columns must be configured before the first landmark is written, because the base class
 * checks the number of values against them.
 */
#include "LandmarkGMLExporter.h"

#include "LandmarkReport.h"
#include "goc/output/OutputUtmFrame.h"
#include "zav/geodesy/Geodesy.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cstdio>
#include <sstream>

namespace GMLExporter {

namespace {
namespace ti = TavinInterfaces;

constexpr const char* kNotInEnuFormat = "Landmark is not given in ENU format";
constexpr const char* kRefPosMissing = "RefPos is not given";
constexpr const char* kCannotConvertLandmark = "Can not convert landmark";
constexpr const char* kErrorWritingLandmark = "Error writing landmark.";

/// The zone UTM landmarks are read in while no frame is set.
constexpr goc::output::OutputUtmFrame kLandmarkUtmZone{32, true};

/// printf into a string of whatever length the value takes.
template <typename... Args>
std::string printed(const char* pattern, Args... args)
{
    // The first call only measures. The buffer then gets one extra character for the terminating
    // zero, which pop_back removes again: "42" measures 2, is printed into 3 and ends as 2. A
    // failed measurement gives an empty string.
    const int length = std::snprintf(nullptr, 0, pattern, args...);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.pop_back();
    return text;
}
}  // namespace

bool utmToGeographic(std::int32_t zone, bool south, double easting, double northing, double& latitude,
                     double& longitude)
{
    try {
        // The library expects a northern flag, hence the negation. The final false turns the MGRS
        // limits off, which widens the accepted range; what still lies outside is thrown and
        // becomes false here.
        GeographicLib::UTMUPS::Reverse(zone, !south, easting, northing, latitude, longitude, false);
        return true;
    } catch (const GeographicLib::GeographicErr&) {
        return false;
    }
}

bool geographicToUtm(double latitude, double longitude, double& easting, double& northing, std::int32_t& zone,
                     bool& south)
{
    try {
        int standardZone = 0;
        bool north = true;
        // STANDARD lets the library choose the zone from the position; zone and south are written
        // only after it succeeds.
        GeographicLib::UTMUPS::Forward(latitude, longitude, standardZone, north, easting, northing,
                                       GeographicLib::UTMUPS::STANDARD, false);
        zone = standardZone;
        south = !north;
        return true;
    } catch (const GeographicLib::GeographicErr&) {
        return false;
    }
}

bool geographicToUtmIsZone32South(double latitude, double longitude, double& easting, double& northing)
{
    std::int32_t zone = 0;
    bool south = false;
    // Relies on the order of evaluation: zone and south are looked at only after a successful
    // conversion.
    return geographicToUtm(latitude, longitude, easting, northing, zone, south) && zone == 32 && south;
}

void cLandmarkGMLExporter::createLandmarkConfiguration()
{
    // The order has to match the list built in columnValues, as values and columns are paired by
    // position.
    createXMLConfiguration({
        {kDoubleColumn, "ID"},
        {kDoubleColumn, "Timestamp [us]"},
        {kStringColumn, "Type"},
        {kDoubleColumn, "Belief"},
        {kStringColumn, "Cov1"},
        {kStringColumn, "Cov2"},
    });
}

bool cLandmarkGMLExporter::writeLandmarkCollection(const ti::LandmarkCollection& collection)
{
    // The results are dropped on purpose of the contract in the header: a stopped kind does not
    // keep the following ones from being written.
    writeLandmarks(collection.getLineLandmarks());
    writeLandmarks(collection.getPointLandmarks());
    writeLandmarks(collection.getPolylineLandmarks());
    writeLandmarks(collection.getCornerLandmarks());
    writeLandmarks(collection.getPlaneLandmarks());
    return true;
}

bool cLandmarkGMLExporter::writeLandmarks(const std::vector<ti::LineLandmark>& landmarks)
{
    return writeKind(landmarks);
}
bool cLandmarkGMLExporter::writeLandmarks(const std::vector<ti::PointLandmark>& landmarks)
{
    return writeKind(landmarks);
}
bool cLandmarkGMLExporter::writeLandmarks(const std::vector<ti::PolylineLandmark>& landmarks)
{
    return writeKind(landmarks);
}
bool cLandmarkGMLExporter::writeLandmarks(const std::vector<ti::CornerLandmark>& landmarks)
{
    return writeKind(landmarks);
}
bool cLandmarkGMLExporter::writeLandmarks(const std::vector<ti::PlaneLandmark>& landmarks)
{
    return writeKind(landmarks);
}

// Can stay in the source file because the five overloads above are what instantiates it. Features
// appended before a failure remain in the document.
template <typename Kind>
bool cLandmarkGMLExporter::writeKind(const std::vector<Kind>& landmarks)
{
    for (const Kind& landmark : landmarks) {
        Kind copy(landmark);
        // Read before the conversion, though that changes just positions and format. A polyline
        // without points throws here, before anything is appended for it.
        const std::vector<std::string> values = columnValues(copy);
        bool converted = true;
        switch (copy.getCoordinateFormat()) {
        // Both formats are taken as longitude and latitude already and pass through unchanged.
        case ti::UNSPECIFIED:
        case ti::WGS84:
            break;
        case ti::UTM:
            converted = convertUtmToWgs84(copy);
            break;
        case ti::ENU:
            converted = convertEnuToWgs84(copy);
            break;
        // An unknown format ends the kind without a report, unlike the two failures below.
        default:
            return false;
        }
        if (!converted) {
            LANDMARK_REPORT(kCannotConvertLandmark);
            return false;
        }
        std::vector<double> coordinates;
        coordinates.reserve(2 * copy.getNumberOfPoints());
        // x is the longitude and y the latitude at this stage, the order in which the pairs go
        // into the file.
        for (const ti::LandmarkPoint* point : copy.getLandmarkPoints()) {
            coordinates.push_back(point->x());
            coordinates.push_back(point->y());
        }
        if (!addFeature(coordinates, values)) {
            LANDMARK_REPORT(kErrorWritingLandmark);
            return false;
        }
    }
    return true;
}

std::vector<std::string> cLandmarkGMLExporter::columnValues(const ti::Landmark& landmark)
{
    // For a landmark with one point, first and last are the same point, so both covariance columns
    // carry the same text.
    const ti::LandmarkPoint& first = landmark.getLandmarkPoint(0);
    const ti::LandmarkPoint& last = landmark.getLandmarkPoint(landmark.getNumberOfPoints() - 1);
    // The belief is printed with six decimals, so 0.5 becomes "0.500000".
    return {
        printed("%lld", static_cast<long long>(landmark.getId())),
        printed("%lld", static_cast<long long>(landmark.getTimestamp())),
        landmarkTypeToString(landmark.getType()),
        printed("%Lf", static_cast<long double>(landmark.getBelief())),
        covarianceToString(first.getCovariance()),
        covarianceToString(last.getCovariance()),
    };
}

std::string cLandmarkGMLExporter::landmarkTypeToString(std::int32_t type) { return ti::landmarkTypeName(type); }

std::string cLandmarkGMLExporter::covarianceToString(const ti::Covariance2D& covariance)
{
    std::ostringstream text;
    text << covariance[0] << "," << covariance[1] << "," << covariance[2] << "," << covariance[3];
    return text.str();
}

bool cLandmarkGMLExporter::convertUtmToWgs84(ti::Landmark& landmark) const
{
    // Without a frame the fixed zone 32 north applies.
    const goc::output::OutputUtmFrame& frame = m_utmFrame != nullptr ? *m_utmFrame : kLandmarkUtmZone;
    for (ti::LandmarkPoint* point : landmark.getLandmarkPoints()) {
        double latitude = 0.0;
        double longitude = 0.0;
        // Easting is x and northing is y. A refusal leaves the earlier points converted and the
        // format still UTM, which is harmless to the caller's landmark in writeKind, since that
        // works on a copy.
        if (!utmToGeographic(frame.zone, !frame.north, point->x(), point->y(), latitude, longitude)) {
            return false;
        }
        // Longitude goes into x, latitude into y, the reverse of the order the projection returns
        // them in.
        point->setPosition(longitude, latitude);
    }
    landmark.setCoordinateFormat(ti::WGS84);
    return true;
}

bool cLandmarkGMLExporter::convertEnuToWgs84(ti::Landmark& landmark) const
{
    // A wrong format is reported but does not stop the conversion.
    if (landmark.getCoordinateFormat() != ti::ENU) {
        LANDMARK_REPORT(kNotInEnuFormat);
    }
    const ti::RefPos& refPos = landmark.getRefPos();
    // Latitude and longitude both 0 mean that no reference was given; the height is not consulted.
    // So {0, 9, 0} is accepted and {0, 0, 100} refused.
    if (refPos[0] == 0.0 && refPos[1] == 0.0) {
        LANDMARK_REPORT(kRefPosMissing);
        return false;
    }
    const ZAV::geodesy::GeodeticPoint reference{refPos[0], refPos[1], refPos[2]};
    for (ti::LandmarkPoint* point : landmark.getLandmarkPoints()) {
        // The points are flat, so the up component is 0, meaning the height of the reference.
        const ZAV::geodesy::GeodeticPoint p =
            ZAV::geodesy::localToGeodetic(Eigen::Vector3d(point->x(), point->y(), 0.0), reference);
        point->setPosition(p.longitude, p.latitude);
    }
    landmark.setCoordinateFormat(ti::WGS84);
    return true;
}

}  // namespace GMLExporter
