/*
 * Replaces the sample times in a recorded payload by decoding it, overwriting the stamps and
 * encoding it again. withSampleTime looks up the record's service and field in kStampedFields,
 * whose entry names the restamped instance for the sample type; whatever has no entry passes
 * through unchanged. timeBaseNowUs reads the clock from which such stamps can be derived.
 */
#include "drive/play/SampleTimes.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"
#include "xog/services/odometry/datatypes/DT_additionalVehicleMotionInformations_struct.h"
#include "xog/services/odometry/datatypes/DT_angularRates_struct.h"
#include "xog/services/odometry/datatypes/DT_pose2D_struct.h"
#include "xog/services/odometry/datatypes/DT_velocities_struct.h"
#include "xog/services/visualodometry/datatypes/DT_visualPositions_struct.h"

#include "ara/time/slave_time_base.h"

#include <array>
#include <exception>

namespace pos::drive {

namespace {

namespace odt = xog::services::odometry::datatypes;
namespace vdt = xog::services::visualodometry::datatypes;
namespace tlv = xog::services::common::tlv;
using Bytes = std::vector<std::uint8_t>;

// Throws when the payload does not decode; withSampleTime catches that.
template <typename S>
Bytes restamped(const Bytes& payload, std::uint64_t stampUs)
{
    std::vector<S> samples = tlv::decodeVector<S>(payload);
    for (S& sample : samples) {
        // A sample recorded without a time stamp stays without one. All stamped samples of a
        // payload get the same time.
        if (sample.timestamp) {
            sample.timestamp = stampUs;
        }
    }
    return tlv::encodeVector(samples);
}

/// The fields whose samples carry a time stamp, and how each is restamped.
struct StampedField {
    // Service and field must both match, as field numbers are only meaningful within their
    // service. A new stamped field needs just a row in the table.
    RecordService service;
    std::uint16_t field;
    Bytes (*restamp)(const Bytes&, std::uint64_t);
};
constexpr std::array<StampedField, 5> kStampedFields = {{
    {RecordService::Odometry, odt::kAdditionalVehicleMotionInformationsEventIndex,
     &restamped<odt::DT_additionalVehicleMotionInformations_struct>},
    {RecordService::Odometry, odt::kAngularRatesEventIndex, &restamped<odt::DT_angularRates_struct>},
    {RecordService::Odometry, odt::kPose2DEventIndex, &restamped<odt::DT_pose2D_struct>},
    {RecordService::Odometry, odt::kVelocitiesEventIndex, &restamped<odt::DT_velocities_struct>},
    {RecordService::VisualOdometry, vdt::kVisualPositionsEventIndex, &restamped<vdt::DT_visualPositions_struct>},
}};

}  // namespace

std::vector<std::uint8_t> withSampleTime(const DriveRecord& record, std::uint64_t stampUs)
{
    for (const StampedField& f : kStampedFields) {
        if (f.service != record.service || f.field != record.field) {
            continue;
        }
        try {
            return f.restamp(record.payload, stampUs);
        } catch (const std::exception&) {
            return record.payload;  // played as recorded: the application refuses it itself
        }
    }
    return record.payload;
}

std::uint64_t timeBaseNowUs()
{
    // The count is in nanoseconds; the division drops the fraction of a microsecond, so 5000000999
    // gives 5000000.
    const auto now = ara::time::SynchronizedSlaveTimeBase().GetCurrentTime();
    return static_cast<std::uint64_t>(now.count() / 1000);
}

}  // namespace pos::drive
