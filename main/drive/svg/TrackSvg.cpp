/*
 * Turns the tracks of a drive into one SVG text. Frame first goes over all the tracks to find
 * their bounds and fixes one scale and the picture's height; the drawing functions then convert
 * each point through it. writeTrackSvg() lists the layers with a flag for whether they have data,
 * and the same list drives both the drawing and the legend, so the two agree. The scale bar and
 * the legend are written last and share the strip below the map.
 */
#include "drive/svg/TrackSvg.h"

#include "drive/common/Earth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>

namespace pos::drive {

namespace {

constexpr int kMargin = 40;
// Two columns of five rows hold ten layers, and nine are defined.
constexpr int kLegendRows = 5;
// Five rows of 16 px and 30 px below them make 110 px.
constexpr int kLegendHeight = kLegendRows * 16 + 30;
constexpr int kLegendColumnWidth = 300;

constexpr std::uint32_t kTickPeriodMs = 10000;  // a tick with the drive time on the true track

/// How each layer is drawn: a polyline of `width`, or dots of radius `width`, at `opacity`.
struct Layer {
    // Written as the id of the layer's group in the document.
    const char* id;
    // The legend text. It goes into the document unescaped, so it must not contain characters such
    // as & or <.
    const char* name;
    const char* colour;
    double width;
    // Written by number() with one decimal, so steps finer than 0.1 are lost.
    double opacity;
};

constexpr Layer kLinks{"map-links", "map links", "#9e9e9e", 6.0, 1.0};
constexpr Layer kTruth{"truth", "true track (ticks: drive time)", "#000000", 1.0, 1.0};
constexpr Layer kGnss{"gnss", "GNSS input", "#e53935", 1.5, 1.0};
constexpr Layer kSecond{"candidate-2", "2nd candidate (type 4)", "#8e24aa", 1.5, 0.3};
constexpr Layer kThird{"candidate-3", "3rd candidate (type 5)", "#00acc1", 1.5, 0.3};
constexpr Layer kDeadReckoned{"type-1", "type 1: pose graph, or GNSS without it", "#1e88e5", 2.0, 1.0};
constexpr Layer kMapMatched{"type-2", "best candidate (type 2)", "#43a047", 2.5, 1.0};
constexpr Layer kStandstill{"type-3", "standstill (type 3)", "#fb8c00", 5.0, 1.0};
constexpr Layer kRestored{"restored", "restored from the last run", "#6d4c41", 5.0, 1.0};

/// Scale bar lengths to choose from, in metres.
constexpr double kScaleSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

// Maps degrees to pixels on a flat local plane: longitude is shrunk by the cosine of the middle
// latitude, and both axes use the same pixels per metre, so shapes and distances keep their
// proportions. The given width sets the scale, and the height follows from it.
class Frame {
public:
    explicit Frame(const DriveTracks& tracks, int width) : m_Width(width)
    {
        auto visit = [this](const std::vector<GeoPoint>& line) {
            for (const GeoPoint& p : line) {
                m_MinLon = std::min(m_MinLon, p.lon);
                m_MaxLon = std::max(m_MaxLon, p.lon);
                m_MinLat = std::min(m_MinLat, p.lat);
                m_MaxLat = std::max(m_MaxLat, p.lat);
            }
        };
        for (const auto& link : tracks.mapLinks) {
            visit(link);
        }
        for (const auto* line : {&tracks.gnss, &tracks.deadReckoned, &tracks.mapMatched, &tracks.standstill,
                                 &tracks.secondCandidate, &tracks.thirdCandidate, &tracks.restored}) {
            visit(*line);
        }
        for (const TimedPoint& p : tracks.truth) {
            visit({p.point});
        }
        // With no points at all the bounds still hold their inverted start values; set to 0, they
        // keep infinities and NaN out of the sums below.
        if (m_MinLon > m_MaxLon) {
            m_MinLon = m_MaxLon = m_MinLat = m_MaxLat = 0;
        }
        // A degree of longitude gets shorter towards the poles: at latitude 48 the factor is about
        // 0.67.
        m_LonScale = kMetresPerDegree * std::cos((m_MinLat + m_MaxLat) / 2 * kPi / 180.0);
        // At least 1 m each way, so that a single point or a line due north does not divide by
        // zero below.
        const double east = std::max(1.0, (m_MaxLon - m_MinLon) * m_LonScale);
        const double north = std::max(1.0, (m_MaxLat - m_MinLat) * kMetresPerDegree);
        // The width must exceed both margins, 80 px, for the scale to be positive. At 1200 px, a
        // drive 1120 m wide gets 1 px per metre.
        m_PixelsPerMetre = (width - 2.0 * kMargin) / east;
        // At that scale, 500 m of north give 500 + 80 + 110 = 690 px. An empty drive counts as 1 m
        // by 1 m and comes out at 1120 + 80 + 110 = 1310 px.
        m_Height = static_cast<int>(std::ceil(north * m_PixelsPerMetre)) + 2 * kMargin + kLegendHeight;
    }

    double x(const GeoPoint& p) const { return kMargin + (p.lon - m_MinLon) * m_LonScale * m_PixelsPerMetre; }
    // Measured down from the northernmost latitude, because y grows downwards in SVG while north
    // is up.
    double y(const GeoPoint& p) const
    {
        return kMargin + (m_MaxLat - p.lat) * kMetresPerDegree * m_PixelsPerMetre;
    }
    int width() const { return m_Width; }
    int height() const { return m_Height; }
    double pixelsPerMetre() const { return m_PixelsPerMetre; }

private:
    int m_Width;
    int m_Height = 0;
    // The bounds start inverted, so the first point visited replaces all four.
    double m_MinLon = std::numeric_limits<double>::max();
    double m_MaxLon = std::numeric_limits<double>::lowest();
    double m_MinLat = std::numeric_limits<double>::max();
    double m_MaxLat = std::numeric_limits<double>::lowest();
    double m_LonScale = kMetresPerDegree;
    double m_PixelsPerMetre = 1;
};

// One decimal, a tenth of a pixel, keeps the document small.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// An empty line writes no element, so an empty map link among others does no harm.
void polyline(std::ostream& out, const Frame& frame, const std::vector<GeoPoint>& line, const Layer& layer)
{
    if (line.empty()) {
        return;
    }
    out << "<polyline fill=\"none\" stroke=\"" << layer.colour << "\" stroke-width=\"" << number(layer.width)
        << "\" stroke-opacity=\"" << number(layer.opacity) << "\" stroke-linejoin=\"round\" points=\"";
    for (const GeoPoint& p : line) {
        out << number(frame.x(p)) << ',' << number(frame.y(p)) << ' ';
    }
    out << "\"/>\n";
}

void dots(std::ostream& out, const Frame& frame, const std::vector<GeoPoint>& points, const Layer& layer)
{
    for (const GeoPoint& p : points) {
        out << "<circle cx=\"" << number(frame.x(p)) << "\" cy=\"" << number(frame.y(p)) << "\" r=\""
            << number(layer.width) << "\" fill=\"" << layer.colour << "\" fill-opacity=\"" << number(layer.opacity)
            << "\"/>\n";
    }
}

/// The true track with a tick and the drive time every 10 s.
void truthTrack(std::ostream& out, const Frame& frame, const std::vector<TimedPoint>& truth)
{
    std::vector<GeoPoint> line;
    for (const TimedPoint& p : truth) {
        line.push_back(p.point);
    }
    polyline(out, frame, line, kTruth);
    for (const TimedPoint& p : truth) {
        // Only samples at an exact multiple of 10 s get a tick: one at 20000 ms does, while a
        // track that jumps from 19950 to 20050 ms has none there.
        if (p.timeMs % kTickPeriodMs != 0) {
            continue;
        }
        const double x = frame.x(p.point);
        const double y = frame.y(p.point);
        // The tick is a vertical stroke of 10 px centred on the track. The division loses nothing,
        // as only whole multiples of 10 s get here.
        out << "<line x1=\"" << number(x) << "\" y1=\"" << number(y - 5) << "\" x2=\"" << number(x) << "\" y2=\""
            << number(y + 5) << "\" stroke=\"" << kTruth.colour << "\" stroke-width=\"1.5\"/><text x=\""
            << number(x + 3) << "\" y=\"" << number(y - 7) << "\" font-size=\"10\">" << p.timeMs / 1000 << " s</text>\n";
    }
}

/// The layers drawn, in drawing order: each with what draws it, and whether it has anything.
struct DrawnLayer {
    const Layer* layer;
    // Decides both whether the group is written and whether the legend has a row for it.
    bool drawn;
    // Refers to the locals of writeTrackSvg(), so it may be called only while that function runs.
    std::function<void()> draw;
};

void scaleBar(std::ostream& out, const Frame& frame)
{
    double metres = kScaleSteps[0];
    // The steps ascend, so the last one that fits in a quarter of the width wins. At 1200 px and
    // 1.12 px per metre the bound is 300 px: 200 m takes 224 px and fits, 500 m takes 560 px and
    // does not. If none fits, the bar stays at 1 m.
    for (const double step : kScaleSteps) {
        if (step * frame.pixelsPerMetre() <= frame.width() / 4.0) {
            metres = step;
        }
    }
    const double length = metres * frame.pixelsPerMetre();
    // In the middle of the bottom margin, below the last legend row.
    const double y = frame.height() - kMargin / 2.0;
    out << "<g id=\"scale bar\"><line x1=\"" << kMargin << "\" y1=\"" << number(y) << "\" x2=\""
        << number(kMargin + length) << "\" y2=\"" << number(y) << "\" stroke=\"black\" stroke-width=\"3\"/>"
        << "<text x=\"" << kMargin << "\" y=\"" << number(y - 6) << "\" font-size=\"12\">"
        << (metres >= 1000 ? number(metres / 1000).append(" km") : number(metres).append(" m")) << "</text></g>\n";
}

/// The legend: one row for each layer that has something drawn, in two columns.
void legend(std::ostream& out, const Frame& frame, const std::vector<DrawnLayer>& layers)
{
    const int top = frame.height() - kLegendHeight;
    out << "<g id=\"legend\" font-size=\"12\">\n";
    int row = 0;
    for (const DrawnLayer& drawn : layers) {
        if (!drawn.drawn) {
            continue;
        }
        // The first five rows start 600 px from the right edge and the next five 300 px from it: x
        // 600 and 900 at a width of 1200. An eleventh row would be drawn over the sixth.
        const int x = frame.width() - (row < kLegendRows ? 2 : 1) * kLegendColumnWidth;
        const int y = top + (row % kLegendRows) * 16;
        // Counts only the layers drawn, so skipped ones leave no gap.
        ++row;
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"20\" height=\"8\" fill=\"" << drawn.layer->colour
            << "\" fill-opacity=\"" << number(drawn.layer->opacity) << "\"/><text x=\"" << x + 26 << "\" y=\"" << y + 8
            << "\">" << drawn.layer->name << "</text>\n";
    }
    out << "</g>\n";
}

}  // namespace

std::string writeTrackSvg(const DriveTracks& tracks, int width)
{
    const Frame frame(tracks, width);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << frame.width() << "\" height=\"" << frame.height()
        << "\" viewBox=\"0 0 " << frame.width() << ' ' << frame.height() << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // Later layers cover earlier ones: the wide map links lie at the bottom, and the standstill
    // and restored dots stay visible on top.
    const std::vector<DrawnLayer> layers{
        {&kLinks, !tracks.mapLinks.empty(),
         [&] {
             for (const auto& link : tracks.mapLinks) {
                 polyline(out, frame, link, kLinks);
             }
         }},
        {&kTruth, !tracks.truth.empty(), [&] { truthTrack(out, frame, tracks.truth); }},
        {&kGnss, !tracks.gnss.empty(), [&] { dots(out, frame, tracks.gnss, kGnss); }},
        {&kSecond, !tracks.secondCandidate.empty(), [&] { dots(out, frame, tracks.secondCandidate, kSecond); }},
        {&kThird, !tracks.thirdCandidate.empty(), [&] { dots(out, frame, tracks.thirdCandidate, kThird); }},
        {&kDeadReckoned, !tracks.deadReckoned.empty(), [&] { polyline(out, frame, tracks.deadReckoned, kDeadReckoned); }},
        {&kMapMatched, !tracks.mapMatched.empty(), [&] { polyline(out, frame, tracks.mapMatched, kMapMatched); }},
        {&kStandstill, !tracks.standstill.empty(), [&] { dots(out, frame, tracks.standstill, kStandstill); }},
        {&kRestored, !tracks.restored.empty(), [&] { dots(out, frame, tracks.restored, kRestored); }},
    };
    for (const DrawnLayer& drawn : layers) {
        if (drawn.drawn) {
            out << "<g id=\"" << drawn.layer->id << "\">\n";
            drawn.draw();
            out << "</g>\n";
        }
    }
    // Written even for an empty drive.
    scaleBar(out, frame);
    legend(out, frame, layers);
    out << "</svg>\n";
    return out.str();
}

}  // namespace pos::drive
