// The record of the odometry field `pose2D` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::odometry::datatypes {

namespace tlv = xog::services::common::tlv;

// A separate type from the confidence enums of the other records, so a value of one cannot be
// assigned to another without a cast.
enum class DT_pose2D_confidence_enum : std::uint32_t {};

/// The planar pose of the vehicle; heading in degrees.
struct DT_pose2D_struct {
    std::optional<std::uint64_t> timestamp;               // 0
    // The positions are doubles and take 8 bytes on the wire, while their variances are 4-byte
    // floats. Changing a type here means changing its wire type in tlvLayout too.
    std::optional<double> positionX;                      // 1
    std::optional<double> positionY;                      // 2
    // A pose may arrive without a heading; the optional then stays empty, so test it before
    // dereferencing.
    std::optional<float> heading;                         // 3
    std::optional<float> positionXVariance;               // 4
    std::optional<float> positionYVariance;               // 5
    std::optional<float> headingVariance;                 // 6
    std::optional<DT_pose2D_confidence_enum> confidence;  // 7
};

constexpr auto tlvLayout(tlv::Layout<DT_pose2D_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // Entries run in data ID order, the order in which the decoder expects members. With wire type
    // 3 on the first three, the tag values start 0x3000, 0x3001, 0x3002, and heading follows with
    // 0x2003.
    return members(member(&DT_pose2D_struct::timestamp, tag(3, 0)),
                   member(&DT_pose2D_struct::positionX, tag(3, 1)),
                   member(&DT_pose2D_struct::positionY, tag(3, 2)),
                   member(&DT_pose2D_struct::heading, tag(2, 3)),
                   member(&DT_pose2D_struct::positionXVariance, tag(2, 4)),
                   member(&DT_pose2D_struct::positionYVariance, tag(2, 5)),
                   member(&DT_pose2D_struct::headingVariance, tag(2, 6)),
                   member(&DT_pose2D_struct::confidence, tag(2, 7)));
}

/// The event index of field `pose2D`.
inline constexpr std::uint16_t kPose2DEventIndex = 3;

}  // namespace xog::services::odometry::datatypes
