// The common ground of every landmark: a time-stamped measurement with a reference position, a
// belief, an id, a coordinate format, a type and its points; and the 56-byte record prefix.
#pragma once

#include "LandmarkPoint.h"
#include "LandmarkTypes.h"
#include "Tavin_interfaces/BaseMeasurement.h"

#include <array>
#include <cstdint>
#include <vector>

namespace TavinInterfaces {

/// Natural alignment gives the fixed layout without padding.
struct LandmarkPlainStruct {
    std::int64_t timestamp;
    double refPos[3];  ///< latitude, longitude (degrees), height (metres)
    double belief;
    std::int64_t id;
    std::int32_t coordinateFormat;
    std::int32_t type;
};
static_assert(sizeof(LandmarkPlainStruct) == 56, "the record layout is fixed");

using RefPos = std::array<double, 3>;

class Landmark : public BaseMeasurement {
public:
    Landmark() { timestamp = 0; }
    explicit Landmark(const LandmarkPlainStruct& record);

    /// Two landmarks are equal when their timestamps are.
    virtual bool operator==(const BaseMeasurement& other) const { return hasSameTimestamp(other); }
    virtual bool operator!=(const BaseMeasurement& other) const { return !(*this == other); }

    virtual std::uint32_t getNumberOfPoints() const = 0;
    /// Pointers to the landmark's own points in index order.
    virtual std::vector<LandmarkPoint*> getLandmarkPoints() = 0;
    /// Throws std::out_of_range beyond the last point.
    virtual LandmarkPoint& getLandmarkPoint(std::uint32_t index) = 0;
    virtual const LandmarkPoint& getLandmarkPoint(std::uint32_t index) const = 0;

    const RefPos& getRefPos() const { return m_refPos; }
    void setRefPos(const RefPos& refPos) { m_refPos = refPos; }
    double getBelief() const { return m_belief; }
    void setBelief(double belief) { m_belief = belief; }
    std::int64_t getId() const { return m_id; }
    void setId(std::int64_t id) { m_id = id; }
    std::int32_t getCoordinateFormat() const { return m_coordinateFormat; }
    void setCoordinateFormat(std::int32_t format) { m_coordinateFormat = format; }
    std::int32_t getType() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }

    LandmarkPlainStruct toLandmarkPlainStruct() const;

private:
    RefPos m_refPos{};
    double m_belief = 0.0;
    std::int64_t m_id = -1;
    std::int32_t m_coordinateFormat = UNSPECIFIED;
    std::int32_t m_type = DEFAULT_LANDMARK;
};

}  // namespace TavinInterfaces
