/*
 * Checks the SVG text by searching it: group ids, legend entries, element counts and, in one test,
 * the coordinates themselves. Most tests draw square(), a small drive of known size, so that the
 * expected counts and pixels can be worked out by hand. Group ids and legend texts are spelled out
 * here again, so a change to either in the drawing code needs the same change in these tests.
 */
#include "drive/svg/TrackSvg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>
#include <string>

namespace pos::drive {
namespace {

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The two map links meet at a corner, one running east and one north, which gives each axis a
// known length. The true track, the further candidates and the restored positions stay empty.
DriveTracks square()
{
    DriveTracks tracks;
    // About 1 km east and 500 m north at latitude 48.
    tracks.mapLinks = {{{11.0, 48.0}, {11.0134, 48.0}}, {{11.0134, 48.0}, {11.0134, 48.0045}}};
    tracks.gnss = {{11.0, 48.0}, {11.005, 48.00001}, {11.01, 47.99999}};
    tracks.deadReckoned = {{11.0, 48.0}, {11.006, 48.0001}};
    tracks.mapMatched = {{11.0, 48.0}, {11.0134, 48.0}};
    tracks.standstill = {{11.0134, 48.0}};
    return tracks;
}

/// Each layer: its group id and its legend entry.
struct LayerCase {
    const char* id;
    const char* entry;
};
const LayerCase kLayers[] = {
    {"map-links", "map links"},
    {"gnss", "GNSS input"},
    {"type-1", "type 1: pose graph, or GNSS without it"},
    {"type-2", "best candidate (type 2)"},
    {"type-3", "standstill (type 3)"},
};

TEST(TrackSvg, DrawsEveryLayerWithScaleBarAndLegend)
{
    const std::string svg = writeTrackSvg(square(), 1000);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>\n"), std::string::npos);
    for (const LayerCase& layer : kLayers) {
        EXPECT_NE(svg.find(std::string("<g id=\"") + layer.id + "\""), std::string::npos) << layer.id;
        // The > and < around the entry make it match a whole label, not a part of a longer one.
        EXPECT_EQ(count(svg, std::string(">") + layer.entry + "<"), 1u) << layer.entry;
    }
    for (const char* group : {"scale bar", "legend"}) {
        EXPECT_NE(svg.find(std::string("<g id=\"") + group + "\""), std::string::npos) << group;
    }
    // Two map links, type 1 and type 2 make four polylines; three GNSS points and one standstill
    // make four circles.
    EXPECT_EQ(count(svg, "<polyline"), 4u);
    EXPECT_EQ(count(svg, "<circle"), 4u);
    // 1000 px over ~1 km: the scale bar is the longest round length within a quarter of the width.
    EXPECT_NE(svg.find(">200.0 m<"), std::string::npos);
}

TEST(TrackSvg, TheLegendListsOnlyTheLayersDrawn)
{
    DriveTracks tracks;
    tracks.gnss = {{11.0, 48.0}, {11.001, 48.0}};
    const std::string svg = writeTrackSvg(tracks, 1000);
    EXPECT_EQ(count(svg, ">GNSS input<"), 1u);
    for (const LayerCase& layer : kLayers) {
        if (std::string(layer.id) != "gnss") {
            EXPECT_EQ(svg.find(layer.entry), std::string::npos) << layer.entry;
            EXPECT_EQ(svg.find(std::string("<g id=\"") + layer.id + "\""), std::string::npos) << layer.id;
        }
    }
}

TEST(TrackSvg, TheTrueTrackHasATickWithTheDriveTimeEveryTenSeconds)
{
    DriveTracks tracks;
    // One sample every 100 ms up to 25 s, so the samples hit 0, 10000 and 20000 ms exactly, and
    // the track ends before a fourth tick.
    for (std::uint32_t t = 0; t <= 25000; t += 100) {
        tracks.truth.push_back({{11.0 + t * 1e-7, 48.0}, t});
    }
    const std::string svg = writeTrackSvg(tracks, 1000);
    EXPECT_EQ(count(svg, "<line x1="), 3u + 1u) << "ticks at 0, 10 and 20 s, and the scale bar";
    // The leading > keeps "0 s" from matching inside "10 s" and "20 s".
    for (const char* label : {">0 s<", ">10 s<", ">20 s<"}) {
        EXPECT_EQ(count(svg, label), 1u) << label;
    }
    EXPECT_EQ(count(svg, ">true track (ticks: drive time)<"), 1u);
}

TEST(TrackSvg, FurtherCandidatesAreFaintAndRestoredPositionsStandAlone)
{
    DriveTracks tracks = square();
    tracks.secondCandidate = {{11.001, 48.0}};
    tracks.thirdCandidate = {{11.002, 48.0}};
    tracks.restored = {{11.02, 48.001}};
    const std::string svg = writeTrackSvg(tracks, 1000);
    for (const char* id : {"candidate-2", "candidate-3"}) {
        // The circle must follow the group's opening tag directly, which shows that the candidate
        // is drawn as dots.
        const auto group = svg.find(std::string("<g id=\"") + id + "\">\n<circle");
        ASSERT_NE(group, std::string::npos) << id;
        EXPECT_NE(svg.find("fill-opacity=\"0.3\"", group), std::string::npos) << id;
        // The faint opacity must come before the group's end; otherwise the match could belong to
        // a later group or to the legend.
        EXPECT_LT(svg.find("fill-opacity=\"0.3\"", group), svg.find("</g>", group)) << id;
    }
    const auto restored = svg.find("<g id=\"restored\">\n<circle");
    ASSERT_NE(restored, std::string::npos);
    EXPECT_EQ(count(svg, "<polyline"), 4u) << "no line joins the restored position to the others";
    EXPECT_EQ(count(svg, ">restored from the last run<"), 1u);
}

TEST(TrackSvg, KeepsNorthUpAndMetresSquare)
{
    const std::string svg = writeTrackSvg(square(), 1040);
    // The east link is 1000 m over 960 px: its end point is at x 1000, the north end 480 px above it.
    std::vector<double> values;
    // The map links are drawn first, so the first two point lists are theirs. Two points from each
    // give eight values: x and y of the east link's start and end, then of the north link's.
    for (auto at = svg.find("points=\""); at != std::string::npos && values.size() < 8;
         at = svg.find("points=\"", at + 1)) {
        // Skips the 8 characters of the attribute name, = and quote; 40 characters are enough for
        // two points of this size.
        std::istringstream in(svg.substr(at + 8, 40));
        double x = 0;
        double y = 0;
        char comma = 0;
        for (int i = 0; i < 2 && in >> x >> comma >> y; ++i) {
            values.push_back(x);
            values.push_back(y);
        }
    }
    ASSERT_EQ(values.size(), 8u);
    EXPECT_NEAR(values[0], 40.0, 0.1);
    EXPECT_NEAR(values[2], 1000.0, 2.0);
    // Index 3 is the y of the corner and index 7 that of the north end. y grows downwards, so the
    // difference is positive: 500 m at 0.96 px per metre is 480 px.
    EXPECT_NEAR(values[3] - values[7], 480.0, 2.0);
}

TEST(TrackSvg, AnEmptyDriveStillMakesADocument)
{
    const std::string svg = writeTrackSvg(DriveTracks{});
    EXPECT_NE(svg.find("<g id=\"legend\""), std::string::npos);
    EXPECT_EQ(count(svg, "<polyline"), 0u);
    // Bounds that were never set would show up as "nan" in the scale bar's numbers.
    EXPECT_EQ(svg.find("nan"), std::string::npos);
}

}  // namespace
}  // namespace pos::drive
