/*
 * Holds lanes and transitions as geodetic polylines and derives local coordinates from one
 * reference point, which setReference passes down through groups and lanes to their transitions.
 * Distances are measured in those local coordinates, so the reference must be set after groups are
 * added and before signedDistance is used. A provider switches between two such models under its
 * mutex.
 */
#include "zav/filter/DLM.h"

#include "zav/filter/LaneGeometry.h"

namespace ZAV_Filter {

void cDLMLaneOrTransition::computeLocalCoordinates(const ZAV::geodesy::GeodeticPoint& reference)
{
    for (DLMPoint& p : points) {
        p.local = ZAV::geodesy::geodeticToLocal(p.position, reference).local;
        p.reference = reference;
    }
}

double cDLMLaneOrTransition::signedDistance(const Eigen::Vector2d& local, std::size_t i) const
{
    // at() throws std::out_of_range unless i + 1 is a valid index, so i may go up to the
    // second-last point.
    const auto line = lanegeometry::lineThrough(points.at(i).local.head<2>(), points.at(i + 1).local.head<2>());
    return lanegeometry::signedDistance(line, local);
}

std::int64_t cDLMTransition::getLaneId() const { return target != nullptr ? target->getLaneId() : -1; }

void cDLMLane::computeLocalCoordinates(const ZAV::geodesy::GeodeticPoint& reference)
{
    cDLMLaneOrTransition::computeLocalCoordinates(reference);
    for (cDLMTransition& t : transitions) {
        t.computeLocalCoordinates(reference);
    }
}

void cDLMLaneModel::setReference(const ZAV::geodesy::GeodeticPoint& reference)
{
    m_reference = reference;
    for (LaneGroup& group : m_groups) {
        for (cDLMLane& lane : group) {
            lane.computeLocalCoordinates(reference);
        }
    }
}

void cDLMLaneModel::addLaneGroup(LaneGroup group)
{
    m_groups.push_back(std::move(group));
    reindex();
}

void cDLMLaneModel::reindex()
{
    m_lanes.clear();
    for (const LaneGroup& group : m_groups) {
        for (const cDLMLane& lane : group) {
            // Raw pointers into the group vectors, so the map is rebuilt after an addition; with a
            // repeated identifier the later lane wins.
            m_lanes[lane.laneId] = &lane;
        }
    }
}

const cDLMLane* cDLMLaneModel::findLane(std::int64_t laneId) const
{
    const auto it = m_lanes.find(laneId);
    return it == m_lanes.end() ? nullptr : it->second;
}

void cDLMLaneModel::clear()
{
    m_groups.clear();
    m_lanes.clear();
}

void cDLMProvider::swap()
{
    // std::mutex is not recursive: a caller holding mutex() must release it before calling this.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_first = m_first ? 0 : 1;
}

}  // namespace ZAV_Filter
