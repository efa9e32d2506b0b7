// The graph media that the in-memory graph output fills, and its fixed binary records: packed,
// host byte order.
#pragma once

#include "util/VarSizeMediaNEx.h"

#include <cstdint>

namespace goc::output {

/// A caller-owned media container with nine element arrays: 1 poses, 2 positions, 3 landmarks,
/// 4 to 8 kinds this output only counts, 9 edges.
using GraphMedia = util::VarSizeMediaNEx<util::MediaBaseDataNEx>;

/// The array numbers (1 to 9) of the media, and the array codes the vertex map and the edge
/// records name.
enum GraphMediaArray : std::uint32_t {
    kPoseArray = 1,
    kPositionArray = 2,
    kLandmarkArray = 3,
    kEdgeArray = 9,
};
constexpr std::uint32_t kGraphMediaArrays = 9;

/// The constant bytes behind the timestamp of pose, position and edge records.
constexpr std::uint8_t kRecordMarker = 1;
constexpr std::uint8_t kRecordKind = 0x20;
/// The constant word of a landmark record.
constexpr std::uint32_t kLandmarkRecordKind = 10;

#pragma pack(push, 1)
struct DonuPoseRecord {
    std::uint32_t vertexId = 0;
    std::int32_t sourceId = 0;
    std::int64_t timestamp = 0;
    std::uint8_t marker = kRecordMarker;
    std::uint8_t kind = kRecordKind;
    double x = 0.0;
    double y = 0.0;
    double theta = 0.0;
    double covariance[6] = {};  ///< c00, c01, c11, c02, c12, c22
};

struct DonuPositionRecord {
    std::uint32_t vertexId = 0;
    std::int32_t sourceId = 0;
    std::int64_t timestamp = 0;
    std::uint8_t marker = kRecordMarker;
    std::uint8_t kind = kRecordKind;
    double x = 0.0;
    double y = 0.0;
    double zero[3] = {};
};

struct DonuLandmarkRecord {
    std::int64_t timestamp = 0;
    std::uint8_t zero1[8] = {};
    std::int32_t sourceId = 0;
    std::uint8_t zero2[8] = {};
    std::uint32_t kind = kLandmarkRecordKind;
    double x = 0.0;
    double y = 0.0;
    double matrix00 = 0.0;
    double matrix10 = 0.0;
    double matrix11 = 0.0;
    std::uint8_t zero3[8] = {};
};

struct DonuEdgeRecord {
    std::uint32_t firstArray = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t secondArray = 0;
    std::uint32_t secondIndex = 0;
    std::int32_t source = 0;  ///< 20 between two node poses, else the first vertex's source
    std::uint8_t marker = kRecordMarker;
    std::uint8_t kind = kRecordKind;
    double x = 0.0;
    double y = 0.0;
    double theta = 0.0;  ///< 0 for the position edges
    std::uint8_t zero[48] = {};
};
#pragma pack(pop)

static_assert(sizeof(DonuPoseRecord) == 90, "the record layout is fixed");
static_assert(sizeof(DonuPositionRecord) == 58, "the record layout is fixed");
static_assert(sizeof(DonuLandmarkRecord) == 80, "the record layout is fixed");
static_assert(sizeof(DonuEdgeRecord) == 94, "the record layout is fixed");

}  // namespace goc::output
