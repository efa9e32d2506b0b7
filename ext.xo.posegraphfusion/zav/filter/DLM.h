// The lane model (lanes and lane transitions as geodetic polylines) that the covariance scaling
// matches poses against, and its double-buffered holder.
#pragma once

#include "zav/geodesy/Geodesy.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace ZAV_Filter {

struct DLMPoint {
    ZAV::geodesy::GeodeticPoint position;
    Eigen::Vector3d local = Eigen::Vector3d::Zero();
    ZAV::geodesy::GeodeticPoint reference;
};

class cDLMLaneOrTransition {
public:
    virtual ~cDLMLaneOrTransition() = default;
    virtual void computeLocalCoordinates(const ZAV::geodesy::GeodeticPoint& reference);
    /// Distance of the point from the line through points i and i + 1, positive on its normal's side.
    virtual double signedDistance(const Eigen::Vector2d& local, std::size_t i) const;
    virtual std::int64_t getLaneId() const = 0;
    virtual std::int32_t getTransitionValue() const = 0;

    std::vector<DLMPoint> points;
};

class cDLMLane;

class cDLMTransition : public cDLMLaneOrTransition {
public:
    std::int64_t getLaneId() const override;
    std::int32_t getTransitionValue() const override { return value; }

    const cDLMLane* target = nullptr;
    std::int32_t value = 0;
    std::int32_t attribute = 0;
    std::uint8_t flag = 0;
};

class cDLMLane : public cDLMLaneOrTransition {
public:
    void computeLocalCoordinates(const ZAV::geodesy::GeodeticPoint& reference) override;
    std::int64_t getLaneId() const override { return laneId; }
    std::int32_t getTransitionValue() const override { return -1; }

    std::int64_t laneId = 0;
    std::int32_t attribute1 = 0;
    std::int32_t attribute2 = 0;
    std::vector<std::vector<std::int32_t>> attributeVectors;
    std::vector<cDLMTransition> transitions;
    std::vector<std::uint8_t> bytes;
};

class cDLMLaneModel {
public:
    using LaneGroup = std::vector<cDLMLane>;

    /// Recomputes the local coordinates of every lane.
    void setReference(const ZAV::geodesy::GeodeticPoint& reference);
    const ZAV::geodesy::GeodeticPoint& getReference() const { return m_reference; }
    /// Adds a group and indexes its lanes by identifier.
    void addLaneGroup(LaneGroup group);
    const std::vector<LaneGroup>& laneGroups() const { return m_groups; }
    const cDLMLane* findLane(std::int64_t laneId) const;
    void clear();

private:
    void reindex();

    ZAV::geodesy::GeodeticPoint m_reference;
    std::vector<LaneGroup> m_groups;
    std::map<std::int64_t, const cDLMLane*> m_lanes;
};

/// Two lane models: a producer fills the inactive one and swaps; readers take the active one.
class cDLMProvider {
public:
    cDLMLaneModel& active() { return m_first ? m_models[0] : m_models[1]; }
    cDLMLaneModel& inactive() { return m_first ? m_models[1] : m_models[0]; }
    void swap();
    std::mutex& mutex() { return m_mutex; }

private:
    std::uint8_t m_first = 1;
    cDLMLaneModel m_models[2];
    std::mutex m_mutex;
};

}  // namespace ZAV_Filter
