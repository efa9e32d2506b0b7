// A corner landmark: a corner point with a point on each of its two legs.
#pragma once

#include "Landmark.h"
#include "LandmarkPlainStructs.h"

namespace TavinInterfaces {

/// Points in index order: first leg point, corner, second leg point.
class CornerLandmark : public Landmark {
public:
    /// All three points at the one given.
    explicit CornerLandmark(const LandmarkPoint& point);
    CornerLandmark(const LandmarkPoint& corner, const LandmarkPoint& firstPoint, const LandmarkPoint& secondPoint);
    explicit CornerLandmark(const CornerLandmarkPlainStruct& record);

    std::uint32_t getNumberOfPoints() const override { return 3; }
    std::vector<LandmarkPoint*> getLandmarkPoints() override { return {&m_firstPoint, &m_corner, &m_secondPoint}; }
    LandmarkPoint& getLandmarkPoint(std::uint32_t index) override;
    const LandmarkPoint& getLandmarkPoint(std::uint32_t index) const override;

    const LandmarkPoint& getCorner() const { return m_corner; }
    /// Leg points that lie exactly on the corner move with it.
    void setCorner(const LandmarkPoint& corner);
    const LandmarkPoint& getFirstPoint() const { return m_firstPoint; }
    void setFirstPoint(const LandmarkPoint& point) { m_firstPoint = point; }
    const LandmarkPoint& getSecondPoint() const { return m_secondPoint; }
    void setSecondPoint(const LandmarkPoint& point) { m_secondPoint = point; }
    /// The leg point lies more than 1e-7 from the corner.
    bool hasFirstLeg() const;
    bool hasSecondLeg() const;

    CornerLandmarkPlainStruct toPlainStruct() const;

private:
    LandmarkPoint m_corner;
    LandmarkPoint m_firstPoint;
    LandmarkPoint m_secondPoint;
};

}  // namespace TavinInterfaces
