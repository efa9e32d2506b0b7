// A plane landmark (a wall seen edge-on, say): two points.
#pragma once

#include "Landmark.h"
#include "LandmarkPlainStructs.h"

#include <utility>

namespace TavinInterfaces {

class PlaneLandmark : public Landmark {
public:
    PlaneLandmark(const LandmarkPoint& firstPoint, const LandmarkPoint& secondPoint);
    explicit PlaneLandmark(const PlaneLandmarkPlainStruct& record);

    std::uint32_t getNumberOfPoints() const override { return 2; }
    // The pointers lead to this object's own members: writing through them changes the landmark,
    // and they are valid only as long as this object exists.
    std::vector<LandmarkPoint*> getLandmarkPoints() override { return {&m_firstPoint, &m_secondPoint}; }
    LandmarkPoint& getLandmarkPoint(std::uint32_t index) override;
    const LandmarkPoint& getLandmarkPoint(std::uint32_t index) const override;

    // Returns copies, so changing the pair leaves the landmark as it was; setLandmarkPoints is the
    // way to write both points back.
    std::pair<LandmarkPoint, LandmarkPoint> getPointPair() const { return {m_firstPoint, m_secondPoint}; }
    void setLandmarkPoints(const LandmarkPoint& firstPoint, const LandmarkPoint& secondPoint);

    PlaneLandmarkPlainStruct toPlainStruct() const;

private:
    LandmarkPoint m_firstPoint;
    LandmarkPoint m_secondPoint;
};

}  // namespace TavinInterfaces
