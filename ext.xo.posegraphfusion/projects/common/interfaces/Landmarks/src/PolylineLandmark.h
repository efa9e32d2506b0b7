// A polyline landmark (a lane boundary, say): a growable array of points and a width.
#pragma once

#include "Landmark.h"
#include "LandmarkPlainStructs.h"

#include <memory>

namespace TavinInterfaces {

class PolylineLandmark : public Landmark {
public:
    explicit PolylineLandmark(std::uint32_t capacity);
    /// numberOfPoints points from points[firstPointIndex] on; points must hold them.
    PolylineLandmark(const PolylineLandmarkPlainStruct& record, const point2DWithCov* points);
    PolylineLandmark(const PolylineLandmark& other);
    PolylineLandmark& operator=(const PolylineLandmark& other);
    ~PolylineLandmark() override = default;

    std::uint32_t getNumberOfPoints() const override { return m_count; }
    std::vector<LandmarkPoint*> getLandmarkPoints() override;
    /// Throws std::out_of_range "idx out of range." from count on.
    LandmarkPoint& getLandmarkPoint(std::uint32_t index) override;
    const LandmarkPoint& getLandmarkPoint(std::uint32_t index) const override;

    /// Each doubles the capacity when full (0 gives 1) and answers true.
    bool addPoint(const LandmarkPoint& point);
    bool addPoint(double x, double y);
    bool addPoint(double x, double y, const Covariance2D& covariance);
    /// A new array of n points; a smaller n drops the points beyond it.
    void reserve(std::uint32_t n);
    /// Count 0; the array stays.
    void clear() { m_count = 0; }
    double getWidth() const { return m_width; }
    bool setWidth(double width);
    /// The sum of the distances between consecutive points.
    double getLength() const;
    /// Prints "Polyline size is <capacity>" and answers the capacity.
    std::uint32_t printSize() const;
    std::uint32_t getCapacity() const { return m_capacity; }

    /// Width and count; the first-point index is the collection's to fill.
    PolylineLandmarkPlainStruct toPlainStruct() const;

private:
    std::unique_ptr<LandmarkPoint[]> m_points;
    double m_width = 0.0;
    std::uint32_t m_count = 0;
    std::uint32_t m_capacity = 0;
};

}  // namespace TavinInterfaces
