// The landmark GML exporter: the columns and values of a feature, the coordinate conversions,
// where a kind stops, and GDAL reading a saved document through the feature-class template.
#include "LandmarkGMLExporter.h"
#include "goc/output/OutputUtmFrame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace GMLExporter {
namespace {

namespace ti = TavinInterfaces;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A feature read back from the document, so that the tests can compare numbers and texts instead
// of XML nodes.
struct Feature {
    std::string geometry;  ///< "gml:Point" or "gml:LineString"
    std::vector<std::pair<double, double>> coordinates;
    std::vector<std::pair<std::string, std::string>> properties;  ///< (name, value)

    // The first property of that name, or a marker that no test expects as a value, so a missing
    // column shows up in the failure text.
    std::string value(const std::string& name) const
    {
        for (const auto& [n, v] : properties) {
            if (n == name) {
                return v;
            }
        }
        return "<none>";
    }
};

// Walks the features in document order, which is the order of writing; several tests depend on
// that to tell the kinds apart.
std::vector<Feature> features(const cGMLExporter& exporter)
{
    std::vector<Feature> result;
    const TiXmlElement* landmarks = TiXmlHandle(const_cast<TiXmlDocument*>(&exporter.document()))
                                        .FirstChildElement("KDXDataFile")
                                        .FirstChildElement("featureCollection")
                                        .FirstChildElement("landmarks")
                                        .ToElement();
    if (landmarks == nullptr) {
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty list returned.
        ADD_FAILURE() << "no landmarks element";
        return result;
    }
    for (const TiXmlElement* f = landmarks->FirstChildElement("feature"); f; f = f->NextSiblingElement("feature")) {
        Feature feature;
        // The unnamed lookup takes whichever shape element is there, leaving it to the test to
        // check for point or line string.
        const TiXmlElement* shape = f->FirstChildElement("geometry")->FirstChildElement();
        feature.geometry = shape->Value();
        std::istringstream text(shape->FirstChildElement("gml:coordinates")->GetText());
        // Undoes the exporter's text form: blanks separate the pairs and the comma splits one, so
        // "1.5,2.25 3,4" gives (1.5, 2.25) and (3, 4).
        for (std::string pair; text >> pair;) {
            const std::size_t comma = pair.find(',');
            feature.coordinates.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
        }
        for (const TiXmlElement* p = f->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
            feature.properties.emplace_back(p->Attribute("name"), p->GetText() != nullptr ? p->GetText() : "");
        }
        result.push_back(feature);
    }
    return result;
}

// A point landmark with known values in every column. Position, format and id vary between tests;
// the others are the fixed texts that the first test expects.
ti::PointLandmark pole(double x, double y, std::int32_t format, std::int64_t id = 7)
{
    ti::PointLandmark landmark(x, y, {0.25, 0, 0, 0.25}, 0.0);
    landmark.setId(id);
    landmark.setTimestamp(42);
    landmark.setType(ti::POLE);
    landmark.setBelief(0.5);
    landmark.setCoordinateFormat(format);
    return landmark;
}

// Provides an exporter with the landmark columns in place and an empty collection to fill. The UTM
// frame is left unset, so zone 32 north applies until a test changes it.
class LandmarkExporter : public ::testing::Test {
protected:
    LandmarkExporter()
    {
        exporter.clear();
        exporter.setFileName("unused.gml");
        exporter.createLandmarkConfiguration();
    }

    cLandmarkGMLExporter exporter;
    ti::LandmarkCollection collection;
};

TEST_F(LandmarkExporter, APointLandmarkIsOnePointWithItsSixValues)
{
    // WGS84 coordinates pass without conversion, so the expected pair can be compared exactly.
    collection.getPointLandmarks().push_back(pole(10.5, 52.25, ti::WGS84));
    EXPECT_TRUE(exporter.writeLandmarkCollection(collection));
    const std::vector<Feature> written = features(exporter);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].geometry, "gml:Point");
    EXPECT_THAT(written[0].coordinates, ElementsAre(std::make_pair(10.5, 52.25)));
    using Property = std::pair<std::string, std::string>;
    // With a single point, both covariance columns repeat the same matrix. The belief shows the
    // six decimals of its format.
    EXPECT_THAT(written[0].properties,
                ElementsAre(Property{"ID", "7"}, Property{"Timestamp [us]", "42"}, Property{"Type", "POLE"},
                            Property{"Belief", "0.500000"}, Property{"Cov1", "0.25,0,0,0.25"},
                            Property{"Cov2", "0.25,0,0,0.25"}));

    // The second half looks at the template block, where the declared names and types must fit the
    // values checked above.
    std::vector<std::string> columns;
    const TiXmlElement* definitions = TiXmlHandle(const_cast<TiXmlDocument*>(&exporter.document()))
                                          .FirstChildElement("KDXDataFile")
                                          .FirstChildElement("KDXGMLInputTemplate")
                                          .FirstChildElement("ColumnDefinitions")
                                          .ToElement();
    ASSERT_NE(definitions, nullptr);
    for (const TiXmlElement* c = definitions->FirstChildElement("column"); c; c = c->NextSiblingElement("column")) {
        columns.push_back(std::string(c->FirstChildElement("name")->GetText()) + " " +
                          c->FirstChildElement("type")->GetText());
    }
    EXPECT_THAT(columns, ElementsAre("ID DOUBLE", "Timestamp [us] DOUBLE", "Type STRING", "Belief DOUBLE",
                                     "Cov1 STRING", "Cov2 STRING"));
}

TEST_F(LandmarkExporter, UtmLandmarksAreReadInZone32NorthOrInTheFrameSet)
{
    // An easting of 500000 is the central meridian of its zone, at zone * 6 - 183 degrees: 9 for
    // zone 32 and 15 for zone 33. The same numbers therefore land on clearly different longitudes.
    collection.getPointLandmarks().push_back(pole(500000, 5800000, ti::UTM));
    exporter.writeLandmarkCollection(collection);
    // The exporter borrows the frame, so it has to stay alive until the second write is done.
    const goc::output::OutputUtmFrame zone33{33, true};
    exporter.setUtmFrame(&zone33);
    // The document is not cleared in between, so the second write adds a feature: index 0 was read
    // in zone 32, index 1 in zone 33.
    exporter.writeLandmarkCollection(collection);

    const std::vector<Feature> written = features(exporter);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NEAR(written[0].coordinates[0].first, 9.0, 1e-9);
    EXPECT_NEAR(written[0].coordinates[0].second, 52.35, 0.01);
    EXPECT_NEAR(written[1].coordinates[0].first, 15.0, 1e-9);
    double x = 0;
    double y = 0;
    // The stored landmark still has its UTM position and format, as the conversion worked on a
    // copy.
    collection.getPointLandmarks()[0].getPosition(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(500000.0, 5800000.0));
    EXPECT_EQ(collection.getPointLandmarks()[0].getCoordinateFormat(), ti::UTM);
}

TEST_F(LandmarkExporter, AnEnuLandmarkWithoutReferenceStopsItsKind)
{
    auto enu = [](double x, double y, const ti::RefPos& refPos, std::int64_t id) {
        ti::PointLandmark landmark = pole(x, y, ti::ENU, id);
        landmark.setRefPos(refPos);
        return landmark;
    };
    // Three landmarks with the bad one in the middle. The first has latitude 0 but longitude 9,
    // which counts as a reference; the second has a height only, which does not; the third is fine
    // but comes after the stop.
    collection.getPointLandmarks().push_back(enu(0, 0, {0, 9, 0}, 1));
    collection.getPointLandmarks().push_back(enu(0, 0, {0, 0, 100}, 2));
    collection.getPointLandmarks().push_back(enu(0, 0, {0, 9, 0}, 3));
    // A different kind, placed after the stopped one, to show that the collection goes on.
    collection.getCornerLandmarks().emplace_back(ti::LandmarkPoint(1, 2));
    CaptureStdout();
    EXPECT_TRUE(exporter.writeLandmarkCollection(collection));
    const std::string output = GetCapturedStdout();
    // The pattern spans two reports and so checks their order: the reason comes first, then the
    // general message from the writer.
    EXPECT_THAT(output, HasSubstr(": RefPos is not given\nError in line "));
    EXPECT_THAT(output, HasSubstr(": Can not convert landmark\n"));

    const std::vector<Feature> written = features(exporter);
    // Landmark 1 and the corner. Landmark 3 is missing because its kind had already ended.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].value("ID"), "1");
    // An offset of (0, 0) must give back the reference itself, longitude 9 and latitude 0.
    EXPECT_NEAR(written[0].coordinates[0].first, 9.0, 1e-9);
    EXPECT_NEAR(written[0].coordinates[0].second, 0.0, 1e-9);
    EXPECT_EQ(written[1].geometry, "gml:LineString");
    EXPECT_EQ(collection.getPointLandmarks()[0].getLandmarkPoint().x(), 0.0);
}

TEST_F(LandmarkExporter, TheEnuConversionGoesOnForALandmarkNotMarkedEnu)
{
    // Marked UTM although its numbers are meant as 100 east and 0 north of the reference.
    ti::PointLandmark landmark = pole(100, 0, ti::UTM);
    landmark.setRefPos({48.0, 11.0, 0.0});
    CaptureStdout();
    EXPECT_TRUE(exporter.convertEnuToWgs84(landmark));
    // The report is a notice here: the call above still answered true and the format below is
    // WGS84.
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(": Landmark is not given in ENU format\n"));
    EXPECT_EQ(landmark.getCoordinateFormat(), ti::WGS84);
    EXPECT_GT(landmark.getLandmarkPoint().x(), 11.0);  // east of the reference
    // Moving due east leaves the latitude almost unchanged, hence a tolerance instead of equality.
    EXPECT_NEAR(landmark.getLandmarkPoint().y(), 48.0, 1e-4);
}

TEST_F(LandmarkExporter, TypesOutsideTheTableAreUnknown)
{
    struct Case {
        std::int32_t type;
        const char* name;
    };
    // Values at both ends of the name table: -1 and 14 still have names, while -2 and 15 lie just
    // beyond it.
    for (const Case& c : {Case{15, "TYPE_UNKNOWN"}, Case{-1, "DEFAULT_LANDMARK"}, Case{-2, "TYPE_UNKNOWN"},
                          Case{9, "POLE"}, Case{14, "LANE_BOUNDARY"}}) {
        EXPECT_EQ(cLandmarkGMLExporter::landmarkTypeToString(c.type), c.name) << c.type;
    }
    // An unknown type is no reason for refusal; the feature is written with the fallback name.
    ti::PointLandmark unknown = pole(1, 2, ti::UNSPECIFIED);
    unknown.setType(15);
    collection.getPointLandmarks().push_back(unknown);
    exporter.writeLandmarkCollection(collection);
    EXPECT_EQ(features(exporter).at(0).value("Type"), "TYPE_UNKNOWN");
    // Small entries switch to the exponent form of the default stream format, so 1e-7 reads
    // "1e-07".
    EXPECT_EQ(cLandmarkGMLExporter::covarianceToString({1e-7, 0, 0, 1e-7}), "1e-07,0,0,1e-07");
}

TEST_F(LandmarkExporter, AnUnknownFormatEndsItsKindSilently)
{
    collection.getLineLandmarks().emplace_back(ti::LandmarkPoint(0, 0), ti::LandmarkPoint(1, 1), 0.0);
    // Format 7 is not among the known ones and comes first, so the valid pole behind it is not
    // written either.
    collection.getPointLandmarks().push_back(pole(1, 1, 7, 1));
    collection.getPointLandmarks().push_back(pole(2, 2, ti::WGS84, 2));
    collection.getPlaneLandmarks().emplace_back(ti::LandmarkPoint(3, 3), ti::LandmarkPoint(4, 4));
    CaptureStdout();
    // The same stop seen at two levels: the call for the one kind answers false, the call for the
    // whole collection true.
    EXPECT_FALSE(exporter.writeLandmarks(collection.getPointLandmarks()));
    EXPECT_TRUE(exporter.writeLandmarkCollection(collection));
    // Nothing is printed for an unknown format, in contrast to a failed conversion.
    EXPECT_EQ(GetCapturedStdout(), "");
    const std::vector<Feature> written = features(exporter);
    // The direct call above added nothing, so the line and the plane come from the collection call
    // alone.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].coordinates.front(), std::make_pair(0.0, 0.0));  // the line
    EXPECT_EQ(written[1].coordinates.front(), std::make_pair(3.0, 3.0));  // the plane
}

TEST_F(LandmarkExporter, KindsGoInCollectionOrderAndACornerRunsLegCornerLeg)
{
    // Three different covariances make it visible which point supplies the first and which the
    // last covariance column.
    ti::LandmarkPoint corner(5, 5, {1, 0, 0, 1});
    ti::LandmarkPoint first(6, 5, {2, 0, 0, 2});
    ti::LandmarkPoint second(5, 6, {3, 0, 0, 3});
    collection.getCornerLandmarks().emplace_back(corner, first, second);
    ti::PolylineLandmark polyline(0);
    polyline.addPoint(0, 0);
    polyline.addPoint(1, 0);
    polyline.addPoint(2, 1);
    collection.getPolylineLandmarks().push_back(polyline);
    // The kinds are filled in another order than they are written, so the result cannot follow
    // from the order of insertion.
    collection.getPointLandmarks().push_back(pole(9, 9, ti::UNSPECIFIED));
    collection.getLineLandmarks().emplace_back(ti::LandmarkPoint(0, 1), ti::LandmarkPoint(1, 1), 0.0);
    collection.getPlaneLandmarks().emplace_back(ti::LandmarkPoint(3, 3), ti::LandmarkPoint(4, 4));
    exporter.writeLandmarkCollection(collection);

    const std::vector<Feature> written = features(exporter);
    ASSERT_EQ(written.size(), 5u);
    std::vector<std::pair<double, double>> starts;
    for (const Feature& f : written) {
        starts.push_back(f.coordinates.front());
    }
    using P = std::pair<double, double>;
    // Lines, points, polylines, corners, planes, recognised by their distinct first points. The
    // corner starts with (6, 5), the end of its first leg, not with the corner point.
    EXPECT_THAT(starts, ElementsAre(P{0, 1}, P{9, 9}, P{0, 0}, P{6, 5}, P{3, 3}));
    EXPECT_THAT(written[3].coordinates, ElementsAre(P{6, 5}, P{5, 5}, P{5, 6}));
    // The columns take the two leg ends; the covariance of the corner point itself, 1,0,0,1,
    // appears in neither.
    EXPECT_EQ(written[3].value("Cov1"), "2,0,0,2");
    EXPECT_EQ(written[3].value("Cov2"), "3,0,0,3");
    EXPECT_EQ(written[2].coordinates.size(), 3u);
}

TEST_F(LandmarkExporter, APolylineWithoutPointsLeavesTheWriterWithOutOfRange)
{
    // No point is added to this polyline, so asking for its point 0 throws, and the writer lets
    // the exception through to the caller.
    collection.getPolylineLandmarks().emplace_back(4);
    EXPECT_THROW(exporter.writeLandmarkCollection(collection), std::out_of_range);
}

TEST(LandmarkUtm, ConversionsBothWaysAndTheirRefusals)
{
    double latitude = 0;
    double longitude = 0;
    ASSERT_TRUE(utmToGeographic(32, false, 500000, 5800000, latitude, longitude));
    EXPECT_NEAR(longitude, 9.0, 1e-9);
    double easting = 0;
    double northing = 0;
    std::int32_t zone = 0;
    // Starts as true so that the check for false below proves the value was written.
    bool south = true;
    // 9 + 3.5 = 12.5 degrees, just past the border at 12, so the standard zone changes from 32 to
    // 33.
    ASSERT_TRUE(geographicToUtm(latitude, longitude + 3.5, easting, northing, zone, south));
    EXPECT_EQ(zone, 33);
    EXPECT_FALSE(south);
    // Longitude 18.4 falls into zone 34, which spans 18 to 24 degrees, and the negative latitude
    // sets the southern flag.
    ASSERT_TRUE(geographicToUtm(-33.9, 18.4, easting, northing, zone, south));
    EXPECT_EQ(zone, 34);
    EXPECT_TRUE(south);
    // Refusals in both directions: a northing far beyond the pole, then a latitude above 90. Both
    // must come back as false and not as an exception.
    EXPECT_FALSE(utmToGeographic(32, false, 500000, 1e9, latitude, longitude));
    EXPECT_FALSE(geographicToUtm(91, 0, easting, northing, zone, south));
}

TEST(LandmarkUtm, OnlyZone32SouthAnswersTrue)
{
    struct Case {
        double latitude;
        double longitude;
        bool zone32South;
    };
    // Zone 32 spans 6 to 12 degrees of longitude. The rows vary the hemisphere and the zone
    // separately, so that neither condition alone can give true.
    const Case cases[] = {
        {-30.0, 9.0, true},     // on the zone's central meridian
        {-0.5, 6.5, true},      // just south of the equator, near the zone's western edge
        {52.3, 9.0, false},     // zone 32 north
        {-30.0, 15.5, false},   // zone 33 south
        {-30.0, 5.5, false},    // zone 31 south
        {91.0, 9.0, false},     // outside the projection
    };
    for (const Case& c : cases) {
        double easting = 0;
        double northing = 0;
        EXPECT_EQ(geographicToUtmIsZone32South(c.latitude, c.longitude, easting, northing), c.zone32South)
            << c.latitude << " " << c.longitude;
    }
    double easting = 0;
    double northing = 0;
    // Longitude 9 is the central meridian of zone 32, which is why the easting must be 500000.
    ASSERT_TRUE(geographicToUtmIsZone32South(-30.0, 9.0, easting, northing));
    EXPECT_NEAR(easting, 500000.0, 1e-6);
    double latitude = 0;
    double longitude = 0;
    // Back again with the southern flag set; the same northing read as northern would give another
    // latitude.
    ASSERT_TRUE(utmToGeographic(32, true, easting, northing, latitude, longitude));
    EXPECT_NEAR(latitude, -30.0, 1e-9);
    EXPECT_NEAR(longitude, 9.0, 1e-9);
}

TEST_F(LandmarkExporter, AUtmPointTheProjectionRefusesIsNotConverted)
{
    // The northing is out of range, so the projection refuses the point and the writer reports the
    // failed conversion without appending a feature.
    collection.getPointLandmarks().push_back(pole(500000, 1e9, ti::UTM));
    CaptureStdout();
    exporter.writeLandmarkCollection(collection);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(": Can not convert landmark\n"));
    EXPECT_TRUE(features(exporter).empty());
}

// GDAL's ogrinfo reads a saved landmark document through landmark-gml.gfs, as it reads the graph
// documents through graph-gml.gfs. Skipped where ogrinfo is not installed.
const std::string kLandmarkTemplate = std::string(POS_TEST_SOURCE_DIR) + "/../landmark-gml.gfs";

std::string ogrinfoListing(const std::string& file)
{
    // Opens the file read-only and lists all layers with their features. Error output is merged
    // into the listing, so that the test can look for error messages there too.
    const std::string command = "ogrinfo -ro -al -oo GFS_TEMPLATE='" + kLandmarkTemplate + "' '" + file + "' 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until a call delivers nothing, since the listing may be longer than the buffer. If
        // the command cannot be started, the result stays empty and the checks on the text fail.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

TEST_F(LandmarkExporter, OgrinfoReadsASavedDocumentThroughTheFeatureClassTemplate)
{
    // The shell answers 0 when it finds the program. The test skips otherwise, so a machine
    // without GDAL does not count as a failure.
    if (std::system("command -v ogrinfo > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin): the GDAL read-back is skipped";
    }
    // mkdtemp replaces the six X characters in place, so it needs a writable string; the directory
    // name is copied from its result.
    std::string pattern = (std::filesystem::temp_directory_path() / "pos_landmark_gml_XXXXXX").string();
    const std::string dir = ::mkdtemp(pattern.data());
    const std::string file = dir + "/landmarks.gml";

    collection.getPointLandmarks().push_back(pole(10.5, 52.25, ti::WGS84));
    collection.getLineLandmarks().emplace_back(ti::LandmarkPoint(10, 52), ti::LandmarkPoint(10.25, 52.5), 0.0);
    exporter.setFileName(file);
    exporter.writeLandmarkCollection(collection);
    // Without a saved file there would be nothing to list.
    ASSERT_TRUE(exporter.save());

    const std::string listing = ogrinfoListing(file);
    // The listing is already in memory, so the directory can go before the checks, whatever their
    // outcome.
    std::filesystem::remove_all(dir);
    EXPECT_THAT(listing, HasSubstr("Layer name: feature"));
    // The exporter's DOUBLE columns must appear as Real fields and its STRING columns as String
    // fields.
    for (const char* field : {"ID: Real", "Timestamp [us]: Real", "Type: String", "Belief: Real", "Cov1: String",
                              "Cov2: String"}) {
        EXPECT_THAT(listing, HasSubstr(field));
    }
    // Numbering starts at 0, so two landmarks end at index 1 and an index 2 would mean an extra
    // feature.
    EXPECT_THAT(listing, HasSubstr("OGRFeature(feature):1"));
    EXPECT_THAT(listing, Not(HasSubstr("OGRFeature(feature):2")));
    EXPECT_THAT(listing, HasSubstr("LINESTRING (10 52,10.25 52.5)"));
    EXPECT_THAT(listing, HasSubstr("POINT (10.5 52.25)"));
    EXPECT_THAT(listing, HasSubstr("Type (String) = POLE"));
    EXPECT_THAT(listing, HasSubstr("ID (Real) = 7"));
    // The text "0.500000" is read as a number, which is why it comes back in the short form.
    EXPECT_THAT(listing, HasSubstr("Belief (Real) = 0.5"));
    EXPECT_THAT(listing, HasSubstr("Cov2 (String) = 0.25,0,0,0.25"));
    EXPECT_THAT(listing, Not(HasSubstr("ERROR")));
}

}  // namespace
}  // namespace GMLExporter
