/*
 * Packs a position, its map-match state and its time into a fixed byte array. encodeMmPosition
 * starts from an all-zero record, sends four optional inputs through a table of scaled fields,
 * then sets the match byte and, when both parts of the time are present, the date, time and
 * milliseconds. The parts go to fixed, separate byte offsets, so a part that is left out keeps its
 * zeros and moves nothing else.
 */
#include "xog/services/diag/service/MmPositionRecord.h"

#include "xog/services/positioning/datatypes/DT_posMapInfo_struct.h"
#include "xog/services/positioning/datatypes/DT_positions_struct.h"

#include "timeutils/timeutils.h"

#include <cmath>
#include <ctime>
#include <optional>

using pos::timeutils::timeutils;

namespace diagnosisService {

namespace {

using xog::services::positioning::datatypes::DT_posMapInfo_struct;
using xog::services::positioning::datatypes::DT_positions_struct;

/// One scaled field: (value + offset) × factor between the bounds, its maximum above them and its
/// value when the input is missing.
struct ScaledField {
    std::size_t at;
    std::size_t width;
    double lower;
    double upper;
    double offset;
    double factor;
    std::uint64_t maximum;
    std::uint64_t missing;
};

// The maximum exceeds 32 bits, hence five bytes. 48.5 becomes (48.5 + 90) × 100000000 =
// 13850000000; a missing latitude is stored as 0 degrees would be.
constexpr ScaledField kLatitude{0, 5, -90.0, 90.0, 90.0, 100000000.0, 18000000000ULL, 9000000000ULL};
constexpr ScaledField kLongitude{5, 5, -180.0, 180.0, 180.0, 10000000.0, 3600000000ULL, 1800000000ULL};
// The upper bound fits the maximum: (9985.7 + 500) × 100 = 1048570. A missing altitude gives
// 50000, the code of altitude 0.
constexpr ScaledField kAltitude{10, 3, -500.0, 9985.7, 500.0, 100.0, 1048570ULL, 50000ULL};
constexpr ScaledField kAccuracy{14, 3, 0.0, 250.0, 0.0, 10000.0, 2500000ULL, 0ULL};

constexpr std::size_t kMatchStateAt = 13;
constexpr std::uint8_t kMatched = 1;
constexpr std::uint8_t kNotMatched = 2;
constexpr std::size_t kYearAt = 17;
constexpr std::size_t kMillisecondsAt = 23;
constexpr int kYearBase = 2017;
constexpr std::uint64_t kMicrosPerSecond = 1000000;
constexpr std::uint64_t kMicrosPerMilli = 1000;
constexpr std::uint64_t kNanosPerMicro = 1000;

void store(MmPositionRecord& record, std::size_t at, std::size_t width, std::uint64_t value)
{
    // Only the low `width` bytes are kept: 50000 (0xC350) in three bytes becomes 0x50, 0xC3, 0x00.
    for (std::size_t i = 0; i < width; ++i) {
        record[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t scale(const ScaledField& field, std::optional<double> value)
{
    // Not-a-number has to be caught first, as it compares false with both bounds and would reach
    // the rounding.
    if (!value || std::isnan(*value)) {
        return field.missing;
    }
    if (*value < field.lower) {
        return 0;
    }
    if (*value > field.upper) {
        return field.maximum;
    }
    // Within the bounds the sum cannot be negative, so the cast to unsigned is sound.
    return static_cast<std::uint64_t>(std::llround((*value + field.offset) * field.factor));
}

template <typename T>
std::optional<double> widened(const zu::com::optional<T>& value)
{
    return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
}

void storeTime(MmPositionRecord& record, std::uint32_t seconds, std::uint32_t nanoseconds)
{
    // Widened before the multiplication, because 32 bits would overflow after 4294 seconds.
    const std::uint64_t micros = std::uint64_t{seconds} * kMicrosPerSecond + nanoseconds / kNanosPerMicro;
    // The offset goes in before the split, so that a carry reaches the minutes, the hour and the
    // date.
    const std::uint64_t shifted = timeutils::getInstance()->addOffset(micros);
    const auto whole = static_cast<std::time_t>(shifted / kMicrosPerSecond);
    std::tm utc{};
    if (gmtime_r(&whole, &utc) == nullptr) {
        return;
    }
    // tm_year counts from 1900 and tm_mon from 0; the record counts years from 2017, so 2024 is
    // stored as 7.
    const int fields[] = {utc.tm_year + 1900 - kYearBase, utc.tm_mon + 1, utc.tm_mday,
                          utc.tm_hour,                   utc.tm_min,     utc.tm_sec};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        record[kYearAt + i] = static_cast<std::uint8_t>(fields[i]);
    }
    store(record, kMillisecondsAt, 2, (shifted % kMicrosPerSecond) / kMicrosPerMilli);
}

}  // namespace

MmPositionRecord encodeMmPosition(const DT_positions_struct& position, const DT_posMapInfo_struct& mapInfo)
{
    MmPositionRecord record{};
    const std::pair<const ScaledField&, std::optional<double>> scaled[] = {
        {kLatitude, widened(position.latitude)},
        {kLongitude, widened(position.longitude)},
        {kAltitude, widened(position.altitudeWGS84)},
        {kAccuracy, widened(position.horizontalAccuracy)},
    };
    for (const auto& [field, value] : scaled) {
        store(record, field.at, field.width, scale(field, value));
    }
    // A missing road status counts as not matched, so this byte is 1 or 2 and not 0.
    record[kMatchStateAt] =
        mapInfo.roadStatus && static_cast<std::uint32_t>(*mapInfo.roadStatus) == kMatched ? kMatched : kNotMatched;
    if (position.preciseLocalTimeSeconds && position.preciseLocalTimeNanoseconds) {
        storeTime(record, *position.preciseLocalTimeSeconds, *position.preciseLocalTimeNanoseconds);
    }
    return record;
}

}  // namespace diagnosisService
