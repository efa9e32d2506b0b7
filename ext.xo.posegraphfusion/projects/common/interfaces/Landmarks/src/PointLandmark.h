// A point landmark (a pole, say): one point and a radius.
#pragma once

#include "Landmark.h"
#include "LandmarkPlainStructs.h"

namespace TavinInterfaces {

class PointLandmark : public Landmark {
public:
    PointLandmark(double x, double y, double radius);
    PointLandmark(double x, double y, const Covariance2D& covariance, double radius);
    PointLandmark(const LandmarkPoint& point, double radius);
    explicit PointLandmark(const PointLandmarkPlainStruct& record);

    std::uint32_t getNumberOfPoints() const override { return 1; }
    std::vector<LandmarkPoint*> getLandmarkPoints() override { return {&m_point}; }
    LandmarkPoint& getLandmarkPoint(std::uint32_t index) override;
    const LandmarkPoint& getLandmarkPoint(std::uint32_t index) const override;

    const LandmarkPoint& getLandmarkPoint() const { return m_point; }
    void setLandmarkPoint(const LandmarkPoint& point) { m_point = point; }
    void getPosition(double& x, double& y) const { m_point.getPosition(x, y); }
    void setPosition(double x, double y) { m_point.setPosition(x, y); }
    const Covariance2D& getCovariance() const { return m_point.getCovariance(); }
    /// The point's rule; a refusal is reported twice and answers false.
    bool setCovariance(const Covariance2D& covariance);
    double getRadius() const { return m_radius; }
    /// A negative radius is reported and refused.
    bool setRadius(double radius);

    PointLandmarkPlainStruct toPlainStruct() const;

private:
    LandmarkPoint m_point;
    double m_radius = 0.0;
};

}  // namespace TavinInterfaces
