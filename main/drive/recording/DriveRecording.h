// The drive recording: the service samples of a drive in time order, each with its time offset,
// service, field, status word and payload, behind a magic and a version, closed by a CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::drive {

/// The services a recording carries samples of, by their number in the file.
enum class RecordService : std::uint8_t {
    Gnss = 1,
    Odometry = 2,
    Lvm2 = 3,
    DiagnosticDataDistribution = 4,
    VisualOdometry = 5,
    LaneMarkings = 6,
};

/// One sample: `field` is the event index of a field, or the method index of a method reply;
/// `status` is the status word the transport delivers with it.
struct DriveRecord {
    std::uint32_t timeOffsetMs = 0;  ///< since the start of the drive
    RecordService service = RecordService::Gnss;
    std::uint16_t field = 0;
    std::uint32_t status = 0;
    std::vector<std::uint8_t> payload;

    bool operator==(const DriveRecord& other) const
    {
        return timeOffsetMs == other.timeOffsetMs && service == other.service && field == other.field &&
               status == other.status && payload == other.payload;
    }
};

/// A recording that cannot be read: its text says where and why.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char kRecordingMagic[8] = {'P', 'O', 'S', 'D', 'R', 'I', 'V', 'E'};
inline constexpr std::uint16_t kRecordingVersion = 1;
/// The longest payload a record may carry, and the highest field number.
inline constexpr std::size_t kMaxRecordPayload = 0xFFFF;
inline constexpr std::uint16_t kMaxRecordField = 0xFF;

/// The bytes of a recording of `records` (time offsets must not decrease).
std::vector<std::uint8_t> writeRecording(const std::vector<DriveRecord>& records);
/// The records of a recording; throws RecordingError on a damaged or foreign file.
std::vector<DriveRecord> readRecording(const std::uint8_t* data, std::size_t size);
std::vector<DriveRecord> readRecording(const std::vector<std::uint8_t>& bytes);

/// The largest recording that is read: the bundled drive takes 2.8 MB for 170 s, so this holds
/// about four hours of it.
inline constexpr std::size_t kRecordingFileLimit = 256u * 1024u * 1024u;

/// The whole file at `path` when it holds at most `limit` bytes; throws RecordingError naming the
/// file when it cannot be read or is larger.
std::vector<std::uint8_t> readFileBytes(const std::string& path, std::size_t limit = kRecordingFileLimit);
/// Writes `bytes` to `path` through a temporary file; throws RecordingError on failure.
void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

/// The CRC-32 (IEEE 802.3) of `size` bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

}  // namespace pos::drive
