// A line landmark (a stop line, say): start and end point and a width.
#pragma once

#include "Landmark.h"
#include "LandmarkPlainStructs.h"

#include <array>

namespace TavinInterfaces {

class LineLandmark : public Landmark {
public:
    LineLandmark(const LandmarkPoint& start, const LandmarkPoint& end, double width);
    explicit LineLandmark(const LineLandmarkPlainStruct& record);

    std::uint32_t getNumberOfPoints() const override { return 2; }
    std::vector<LandmarkPoint*> getLandmarkPoints() override { return {&m_start, &m_end}; }
    LandmarkPoint& getLandmarkPoint(std::uint32_t index) override;
    const LandmarkPoint& getLandmarkPoint(std::uint32_t index) const override;

    /// x1, y1, x2, y2.
    std::array<double, 4> getPositions() const { return {m_start.x(), m_start.y(), m_end.x(), m_end.y()}; }
    void setPositions(double x1, double y1, double x2, double y2);
    void setLandmarkPoints(const LandmarkPoint& start, const LandmarkPoint& end);
    /// Start then end.
    std::array<double, 8> getCovariances() const;
    /// Both are tried; true only when both were stored.
    bool setCovariances(const Covariance2D& start, const Covariance2D& end);
    double getWidth() const { return m_width; }
    bool setWidth(double width);
    double getLength() const { return m_start.distanceTo(m_end); }

    LineLandmarkPlainStruct toPlainStruct() const;

private:
    LandmarkPoint m_start;
    LandmarkPoint m_end;
    double m_width = 0.0;
};

}  // namespace TavinInterfaces
