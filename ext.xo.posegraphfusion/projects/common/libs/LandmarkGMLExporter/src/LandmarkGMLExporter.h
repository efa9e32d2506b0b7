// Writes a landmark collection as one GML document: a feature per landmark with its points in
// longitude and latitude and six columns (id, time, type, belief, first and last covariance).
#pragma once

#include "GMLExporter.h"
#include "LandmarkCollection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace goc::output {
struct OutputUtmFrame;
}

namespace GMLExporter {

/// Reverse UTM in the given zone (northern hemisphere unless south), without MGRS limits; false
/// when the point lies outside what the projection takes.
bool utmToGeographic(std::int32_t zone, bool south, double easting, double northing, double& latitude,
                     double& longitude);
/// Forward UTM with the standard zone, without MGRS limits; false outside the projection.
bool geographicToUtm(double latitude, double longitude, double& easting, double& northing, std::int32_t& zone,
                     bool& south);
/// Forward UTM with the standard zone, for telling whether a position lies in zone 32 south:
/// true only when that is the zone chosen (easting and northing are written for any zone).
bool geographicToUtmIsZone32South(double latitude, double longitude, double& easting, double& northing);

class cLandmarkGMLExporter : public cGMLExporter {
public:
    /// The six landmark columns, handed to createXMLConfiguration.
    void createLandmarkConfiguration();
    /// Lines, points, polylines, corners, planes; a kind that stops leaves the others written.
    /// Always true. A polyline without points throws std::out_of_range.
    bool writeLandmarkCollection(const TavinInterfaces::LandmarkCollection& collection);
    /// True when every landmark was written; the first that cannot be (an unknown coordinate
    /// format, a failed conversion, a refused feature) stops the kind with false. The landmarks
    /// themselves are not changed: each is exported from a copy.
    bool writeLandmarks(const std::vector<TavinInterfaces::LineLandmark>& landmarks);
    bool writeLandmarks(const std::vector<TavinInterfaces::PointLandmark>& landmarks);
    bool writeLandmarks(const std::vector<TavinInterfaces::PolylineLandmark>& landmarks);
    bool writeLandmarks(const std::vector<TavinInterfaces::CornerLandmark>& landmarks);
    bool writeLandmarks(const std::vector<TavinInterfaces::PlaneLandmark>& landmarks);

    static std::string landmarkTypeToString(std::int32_t type);
    /// c00,c01,c10,c11 in the default text form of a double ("0.25,0,0,0.25").
    static std::string covarianceToString(const TavinInterfaces::Covariance2D& covariance);

    /// Every point from easting and northing to longitude and latitude; the format becomes WGS84.
    /// The zone is 32 north unless a UTM frame is set. False (points partly converted) when the
    /// projection refuses a point.
    bool convertUtmToWgs84(TavinInterfaces::Landmark& landmark) const;
    /// Every point from east and north about the reference position to longitude and latitude;
    /// the format becomes WGS84. False (points unchanged) without a reference position.
    bool convertEnuToWgs84(TavinInterfaces::Landmark& landmark) const;

    /// The UTM frame in which UTM landmarks are read (borrowed); null, the default: zone 32 north.
    void setUtmFrame(const goc::output::OutputUtmFrame* frame) { m_utmFrame = frame; }

private:
    template <typename Kind>
    bool writeKind(const std::vector<Kind>& landmarks);
    /// The six column values of a landmark before its conversion.
    static std::vector<std::string> columnValues(const TavinInterfaces::Landmark& landmark);

    const goc::output::OutputUtmFrame* m_utmFrame = nullptr;
};

}  // namespace GMLExporter
