// All landmarks of one observation set, one vector per kind, with a version; it writes itself
// into and reads itself from one flat buffer laid out by LandmarkCollectionDto.
#pragma once

#include "CornerLandmark.h"
#include "LandmarkCollectionDto.h"
#include "LineLandmark.h"
#include "PlaneLandmark.h"
#include "PointLandmark.h"
#include "PolylineLandmark.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace TavinInterfaces {

/// Kind order everywhere: lines, points, polylines, corners, planes.
class LandmarkCollection {
public:
    static constexpr std::int32_t kVersionMajor = 0;
    static constexpr std::int32_t kVersionMinor = 4;

    LandmarkCollection() = default;
    LandmarkCollection(std::vector<LineLandmark> lines, std::vector<PointLandmark> points,
                       std::vector<PolylineLandmark> polylines, std::vector<CornerLandmark> corners,
                       std::vector<PlaneLandmark> planes);
    /// Throws std::invalid_argument unless the source has this version.
    LandmarkCollection(const LandmarkCollection& other);
    /// Throws std::invalid_argument (target unchanged) unless both versions are equal.
    LandmarkCollection& operator=(const LandmarkCollection& other);
    /// Reads a serialised collection of size bytes (the header is not examined). Throws
    /// std::invalid_argument "Can't read landmarks" when the table does not fit the buffer, an
    /// array size is no multiple of its record size or a polyline's points lie outside the point
    /// array.
    LandmarkCollection(const std::uint8_t* buffer, std::uint64_t size);

    std::pair<std::int32_t, std::int32_t> getVersion() const { return {m_versionMajor, m_versionMinor}; }

    std::vector<LineLandmark>& getLineLandmarks() { return m_lines; }
    const std::vector<LineLandmark>& getLineLandmarks() const { return m_lines; }
    std::vector<PointLandmark>& getPointLandmarks() { return m_points; }
    const std::vector<PointLandmark>& getPointLandmarks() const { return m_points; }
    std::vector<PolylineLandmark>& getPolylineLandmarks() { return m_polylines; }
    const std::vector<PolylineLandmark>& getPolylineLandmarks() const { return m_polylines; }
    std::vector<CornerLandmark>& getCornerLandmarks() { return m_corners; }
    const std::vector<CornerLandmark>& getCornerLandmarks() const { return m_corners; }
    std::vector<PlaneLandmark>& getPlaneLandmarks() { return m_planes; }
    const std::vector<PlaneLandmark>& getPlaneLandmarks() const { return m_planes; }

    void clear();
    /// Of every landmark of every kind.
    void setCoordinateFormat(std::int32_t format);
    /// Every point: kinds in collection order, landmarks in vector order, points in index order.
    std::vector<LandmarkPoint*> getAllLandmarkPoints();

    /// Sets the view's six counts from this collection and answers its size in bytes.
    std::uint64_t computeDtoSize(LandmarkCollectionDto& dto) const;
    /// Writes the collection into buffer, which must hold the view's size. False (nothing
    /// written) without a buffer, for a view that was not sized or whose counts or size are not
    /// this collection's.
    bool fillDto(LandmarkCollectionDto& dto, std::uint8_t* buffer) const;

protected:
    /// (0, 4) for every collection of this form; a form of another version sets its own.
    std::int32_t m_versionMajor = kVersionMajor;
    std::int32_t m_versionMinor = kVersionMinor;

private:
    /// The six counts computeDtoSize gives the view.
    bool matchesCounts(LandmarkCollectionDto& dto) const;
    std::uint32_t polylinePointCount() const;

    std::vector<LineLandmark> m_lines;
    std::vector<PointLandmark> m_points;
    std::vector<PolylineLandmark> m_polylines;
    std::vector<CornerLandmark> m_corners;
    std::vector<PlaneLandmark> m_planes;
};

}  // namespace TavinInterfaces
