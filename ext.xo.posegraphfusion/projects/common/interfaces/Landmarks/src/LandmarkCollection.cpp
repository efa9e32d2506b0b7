/*
 * Copies, reads and writes whole landmark collections. To write, a caller sizes a view with
 * computeDtoSize(), provides a buffer of the returned size and passes both to fillDto(). To read,
 * the buffer constructor attaches a view, checks it and rebuilds the landmarks kind by kind.
 * Polylines vary in length, so their points travel in one shared array, and each polyline record
 * holds its start index and point count. Both directions must agree on this split.
 */
#include "LandmarkCollection.h"

#include "LandmarkReport.h"

#include <cstring>
#include <stdexcept>

namespace TavinInterfaces {

namespace {
constexpr const char* kVersionMismatch = "version mismatch of LandmarkCollections";
constexpr const char* kCopyVersionMismatch = "Can't copy because version mismatch of LandmarkCollections.";
constexpr const char* kAssignVersionMismatch = "Can't assign because version mismatch of LandmarkCollections.";
constexpr const char* kCannotReadLandmarks = "Can't read landmarks";
constexpr const char* kCannotReadLandmarksLine = "Can't read landmarks.";
constexpr const char* kFillIntoNullptr = "Can't fill data into nullptr.";

/// The two version numbers of the header, as uint16 each.
void writeCollectionHeader(std::uint8_t* buffer)
{
    // Two uint16 values fill the 4-byte header, here 0 and then 4. memcpy puts no alignment demand
    // on the buffer.
    const std::uint16_t version[2] = {static_cast<std::uint16_t>(LandmarkCollection::kVersionMajor),
                                      static_cast<std::uint16_t>(LandmarkCollection::kVersionMinor)};
    std::memcpy(buffer, version, sizeof version);
}

[[noreturn]] void refuseBuffer()
{
    LANDMARK_REPORT(kCannotReadLandmarksLine);
    throw std::invalid_argument(kCannotReadLandmarks);
}

/// Every element of an array view, read into a vector of landmarks of the kind.
template <typename Kind, typename Record>
void readKind(const util::MediaArrayNEx<Record>& array, std::vector<Kind>& landmarks)
{
    const auto count = static_cast<std::uint32_t>(array.getCount());
    // Reserving up front avoids moving landmarks that are already built as the vector grows.
    landmarks.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        landmarks.emplace_back(array.get(i));
    }
}

// The array must already be sized for the landmarks and bound to a buffer; fillDto() ensures both
// before calling this.
template <typename Kind, typename Record>
void writeKind(const std::vector<Kind>& landmarks, util::MediaArrayNEx<Record>& array)
{
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        array.set(static_cast<std::uint32_t>(i), landmarks[i].toPlainStruct());
    }
}

// The collected pointers refer to points inside the landmarks, so they dangle once a landmark is
// destroyed or its vector reallocates.
template <typename Kind>
void appendPoints(std::vector<Kind>& landmarks, std::vector<LandmarkPoint*>& points)
{
    for (Kind& landmark : landmarks) {
        for (LandmarkPoint* point : landmark.getLandmarkPoints()) {
            points.push_back(point);
        }
    }
}

template <typename Kind>
void setFormat(std::vector<Kind>& landmarks, std::int32_t format)
{
    for (Kind& landmark : landmarks) {
        landmark.setCoordinateFormat(format);
    }
}
}  // namespace

LandmarkCollection::LandmarkCollection(std::vector<LineLandmark> lines, std::vector<PointLandmark> points,
                                       std::vector<PolylineLandmark> polylines, std::vector<CornerLandmark> corners,
                                       std::vector<PlaneLandmark> planes)
    : m_lines(std::move(lines)),
      m_points(std::move(points)),
      m_polylines(std::move(polylines)),
      m_corners(std::move(corners)),
      m_planes(std::move(planes))
{
}

LandmarkCollection::LandmarkCollection(const LandmarkCollection& other)
{
    // The source is compared with this form's constants, not with members. After the check both
    // versions are equal, so the member defaults are already right and are not copied.
    if (other.m_versionMajor != kVersionMajor || other.m_versionMinor != kVersionMinor) {
        LANDMARK_REPORT(kCopyVersionMismatch);
        throw std::invalid_argument(kVersionMismatch);
    }
    m_lines = other.m_lines;
    m_points = other.m_points;
    m_polylines = other.m_polylines;
    m_corners = other.m_corners;
    m_planes = other.m_planes;
}

LandmarkCollection& LandmarkCollection::operator=(const LandmarkCollection& other)
{
    // Unlike the copy constructor, this compares with the target's own version, which a derived
    // form may have set differently.
    if (other.m_versionMajor != m_versionMajor || other.m_versionMinor != m_versionMinor) {
        LANDMARK_REPORT(kAssignVersionMismatch);
        throw std::invalid_argument(kVersionMismatch);
    }
    if (this != &other) {
        // Copies first, so a failing copy leaves the target as it was.
        std::vector<LineLandmark> lines = other.m_lines;
        std::vector<PointLandmark> points = other.m_points;
        std::vector<PolylineLandmark> polylines = other.m_polylines;
        std::vector<CornerLandmark> corners = other.m_corners;
        std::vector<PlaneLandmark> planes = other.m_planes;
        // Moving the vectors only hands over their storage, so nothing can fail halfway and leave
        // kinds from two collections mixed.
        m_lines = std::move(lines);
        m_points = std::move(points);
        m_polylines = std::move(polylines);
        m_corners = std::move(corners);
        m_planes = std::move(planes);
    }
    return *this;
}

LandmarkCollection::LandmarkCollection(const std::uint8_t* buffer, std::uint64_t size)
{
    LandmarkCollectionDto dto;
    // The view only reads through the pointer.
    dto.attach(const_cast<std::uint8_t*>(buffer), size);
    if (!dto.isReady()) {
        refuseBuffer();
    }
    // Every polyline's point range is checked before any landmark is built, so the copy loop
    // further down can index the point array without checks of its own.
    const auto pointCount = static_cast<std::uint64_t>(dto.polylinePoints.getCount());
    const auto polylineCount = static_cast<std::uint32_t>(dto.polylines.getCount());
    for (std::uint32_t i = 0; i < polylineCount; ++i) {
        const PolylineLandmarkPlainStruct record = dto.polylines.get(i);
        // The sum is formed in 64 bits because 32 bits could wrap: start 4294967295 plus 2 points
        // would become 1 and pass. A range ending exactly at pointCount is accepted.
        if (static_cast<std::uint64_t>(record.firstPointIndex) + record.numberOfPoints > pointCount) {
            refuseBuffer();
        }
    }

    readKind(dto.lines, m_lines);
    readKind(dto.points, m_points);
    m_polylines.reserve(polylineCount);
    // One scratch vector serves all polylines; resize() fits it to each one in turn, including one
    // with no points.
    std::vector<point2DWithCov> points;
    for (std::uint32_t i = 0; i < polylineCount; ++i) {
        // The buffer's records are not 8-byte aligned: the points are copied out first.
        PolylineLandmarkPlainStruct record = dto.polylines.get(i);
        points.resize(record.numberOfPoints);
        for (std::uint32_t j = 0; j < record.numberOfPoints; ++j) {
            points[j] = dto.polylinePoints.get(record.firstPointIndex + j);
        }
        // The scratch vector begins with this polyline's first point, so its offset in the shared
        // array no longer applies. A record starting at 7 there starts at 0 here.
        record.firstPointIndex = 0;
        m_polylines.emplace_back(record, points.data());
    }
    readKind(dto.corners, m_corners);
    readKind(dto.planes, m_planes);
}

void LandmarkCollection::clear()
{
    m_lines.clear();
    m_points.clear();
    m_polylines.clear();
    m_corners.clear();
    m_planes.clear();
}

void LandmarkCollection::setCoordinateFormat(std::int32_t format)
{
    setFormat(m_lines, format);
    setFormat(m_points, format);
    setFormat(m_polylines, format);
    setFormat(m_corners, format);
    setFormat(m_planes, format);
}

// The pointers allow points to be changed in place. Adding or removing landmarks can invalidate
// them, so fetch them again afterwards.
std::vector<LandmarkPoint*> LandmarkCollection::getAllLandmarkPoints()
{
    std::vector<LandmarkPoint*> points;
    appendPoints(m_lines, points);
    appendPoints(m_points, points);
    appendPoints(m_polylines, points);
    appendPoints(m_corners, points);
    appendPoints(m_planes, points);
    return points;
}

std::uint32_t LandmarkCollection::polylinePointCount() const
{
    std::uint32_t count = 0;
    for (const PolylineLandmark& polyline : m_polylines) {
        count += polyline.getNumberOfPoints();
    }
    return count;
}

// The view keeps the counts, and fillDto() later compares them with the collection. Adding a
// landmark or a polyline point in between makes fillDto() refuse, so size the view again after
// such a change.
std::uint64_t LandmarkCollection::computeDtoSize(LandmarkCollectionDto& dto) const
{
    dto.lines.setCount(static_cast<std::int32_t>(m_lines.size()));
    dto.points.setCount(static_cast<std::int32_t>(m_points.size()));
    dto.polylines.setCount(static_cast<std::int32_t>(m_polylines.size()));
    dto.polylinePoints.setCount(static_cast<std::int32_t>(polylinePointCount()));
    dto.corners.setCount(static_cast<std::int32_t>(m_corners.size()));
    dto.planes.setCount(static_cast<std::int32_t>(m_planes.size()));
    return dto.getSize();
}

bool LandmarkCollection::matchesCounts(LandmarkCollectionDto& dto) const
{
    const auto same = [](const util::MediaArrayBaseNEx& array, std::size_t count) {
        // A negative count is ruled out before the cast, which would otherwise turn it into a huge
        // unsigned number.
        return array.getCount() >= 0 && static_cast<std::size_t>(array.getCount()) == count;
    };
    if (!same(dto.lines, m_lines.size()) || !same(dto.points, m_points.size()) ||
        !same(dto.polylines, m_polylines.size()) || !same(dto.polylinePoints, polylinePointCount()) ||
        !same(dto.corners, m_corners.size()) || !same(dto.planes, m_planes.size())) {
        return false;
    }
    // A view sized for another collection and reused without invalidate() keeps that size.
    std::uint64_t size = dto.getDataOffset();
    // The expected size is the data offset plus the current size of each child array; a stored
    // total that differs is stale.
    for (util::IVarSizeElementNEx* child : dto.getChildren()) {
        size += child->getSize();
    }
    return dto.getSize() == size;
}

bool LandmarkCollection::fillDto(LandmarkCollectionDto& dto, std::uint8_t* buffer) const
{
    if (buffer == nullptr) {
        LANDMARK_REPORT(kFillIntoNullptr);
        return false;
    }
    // The counts are compared before serialize() is given the buffer, so a mismatched view leaves
    // the buffer untouched. The element writes below go through the view and therefore have to
    // follow serialize().
    if (!matchesCounts(dto) || !dto.serialize(buffer)) {
        return false;
    }
    writeCollectionHeader(buffer);
    writeKind(m_lines, dto.lines);
    writeKind(m_points, dto.points);
    // Running start index into the shared point array. Polylines with 3, 2 and 4 points get the
    // starts 0, 3 and 5, and the total of 9 matches polylinePointCount().
    std::uint32_t firstPoint = 0;
    for (std::size_t i = 0; i < m_polylines.size(); ++i) {
        const PolylineLandmark& polyline = m_polylines[i];
        PolylineLandmarkPlainStruct record = polyline.toPlainStruct();
        // A polyline does not know its place in the collection, so the start index is filled in
        // here.
        record.firstPointIndex = firstPoint;
        dto.polylines.set(static_cast<std::uint32_t>(i), record);
        for (std::uint32_t j = 0; j < polyline.getNumberOfPoints(); ++j) {
            dto.polylinePoints.set(firstPoint + j, polyline.getLandmarkPoint(j).toRecord());
        }
        firstPoint += polyline.getNumberOfPoints();
    }
    writeKind(m_corners, dto.corners);
    writeKind(m_planes, dto.planes);
    return true;
}

}  // namespace TavinInterfaces
