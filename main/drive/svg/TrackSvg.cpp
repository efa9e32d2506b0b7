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
constexpr int kLegendHeight = 110;

/// How each layer is drawn, in drawing order.
struct Layer {
    const char* name;
    const char* colour;
    double strokeWidth;
    bool dots;
};

constexpr Layer kLinks{"map links", "#9e9e9e", 6.0, false};
constexpr Layer kGnss{"GNSS input", "#e53935", 1.5, true};
constexpr Layer kDeadReckoned{"dead-reckoned", "#1e88e5", 2.0, false};
constexpr Layer kMapMatched{"map-matched", "#43a047", 2.5, false};
constexpr Layer kStandstill{"standstill", "#fb8c00", 0.0, true};

/// Scale bar lengths to choose from, in metres.
constexpr double kScaleSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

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
        for (const auto* line : {&tracks.gnss, &tracks.deadReckoned, &tracks.mapMatched, &tracks.standstill}) {
            visit(*line);
        }
        if (m_MinLon > m_MaxLon) {
            m_MinLon = m_MaxLon = m_MinLat = m_MaxLat = 0;
        }
        m_LonScale = kMetresPerDegree * std::cos((m_MinLat + m_MaxLat) / 2 * kPi / 180.0);
        const double east = std::max(1.0, (m_MaxLon - m_MinLon) * m_LonScale);
        const double north = std::max(1.0, (m_MaxLat - m_MinLat) * kMetresPerDegree);
        m_PixelsPerMetre = (width - 2.0 * kMargin) / east;
        m_Height = static_cast<int>(std::ceil(north * m_PixelsPerMetre)) + 2 * kMargin + kLegendHeight;
    }

    double x(const GeoPoint& p) const { return kMargin + (p.lon - m_MinLon) * m_LonScale * m_PixelsPerMetre; }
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
    double m_MinLon = std::numeric_limits<double>::max();
    double m_MaxLon = std::numeric_limits<double>::lowest();
    double m_MinLat = std::numeric_limits<double>::max();
    double m_MaxLat = std::numeric_limits<double>::lowest();
    double m_LonScale = kMetresPerDegree;
    double m_PixelsPerMetre = 1;
};

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void polyline(std::ostream& out, const Frame& frame, const std::vector<GeoPoint>& line, const Layer& layer)
{
    if (line.empty()) {
        return;
    }
    out << "<polyline fill=\"none\" stroke=\"" << layer.colour << "\" stroke-width=\"" << number(layer.strokeWidth)
        << "\" stroke-linejoin=\"round\" points=\"";
    for (const GeoPoint& p : line) {
        out << number(frame.x(p)) << ',' << number(frame.y(p)) << ' ';
    }
    out << "\"/>\n";
}

void dots(std::ostream& out, const Frame& frame, const std::vector<GeoPoint>& points, const Layer& layer, double r)
{
    for (const GeoPoint& p : points) {
        out << "<circle cx=\"" << number(frame.x(p)) << "\" cy=\"" << number(frame.y(p)) << "\" r=\"" << number(r)
            << "\" fill=\"" << layer.colour << "\"/>\n";
    }
}

void group(std::ostream& out, const Layer& layer, const std::function<void()>& body)
{
    out << "<g id=\"" << layer.name << "\">\n";
    body();
    out << "</g>\n";
}

void scaleBar(std::ostream& out, const Frame& frame)
{
    double metres = kScaleSteps[0];
    for (const double step : kScaleSteps) {
        if (step * frame.pixelsPerMetre() <= frame.width() / 4.0) {
            metres = step;
        }
    }
    const double length = metres * frame.pixelsPerMetre();
    const double y = frame.height() - kMargin / 2.0;
    out << "<g id=\"scale bar\"><line x1=\"" << kMargin << "\" y1=\"" << number(y) << "\" x2=\""
        << number(kMargin + length) << "\" y2=\"" << number(y) << "\" stroke=\"black\" stroke-width=\"3\"/>"
        << "<text x=\"" << kMargin << "\" y=\"" << number(y - 6) << "\" font-size=\"12\">"
        << (metres >= 1000 ? number(metres / 1000).append(" km") : number(metres).append(" m")) << "</text></g>\n";
}

void legend(std::ostream& out, const Frame& frame)
{
    const Layer* layers[] = {&kLinks, &kGnss, &kDeadReckoned, &kMapMatched, &kStandstill};
    const int top = frame.height() - kLegendHeight;
    out << "<g id=\"legend\" font-size=\"12\">\n";
    int row = 0;
    for (const Layer* layer : layers) {
        const int y = top + row++ * 16;
        out << "<rect x=\"" << frame.width() - 170 << "\" y=\"" << y << "\" width=\"20\" height=\"8\" fill=\""
            << layer->colour << "\"/><text x=\"" << frame.width() - 144 << "\" y=\"" << y + 8 << "\">" << layer->name
            << "</text>\n";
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
    group(out, kLinks, [&] {
        for (const auto& link : tracks.mapLinks) {
            polyline(out, frame, link, kLinks);
        }
    });
    group(out, kGnss, [&] { dots(out, frame, tracks.gnss, kGnss, kGnss.strokeWidth); });
    group(out, kDeadReckoned, [&] { polyline(out, frame, tracks.deadReckoned, kDeadReckoned); });
    group(out, kMapMatched, [&] { polyline(out, frame, tracks.mapMatched, kMapMatched); });
    group(out, kStandstill, [&] { dots(out, frame, tracks.standstill, kStandstill, 5.0); });
    scaleBar(out, frame);
    legend(out, frame);
    out << "</svg>\n";
    return out.str();
}

}  // namespace pos::drive
