/*
 * Builds trace texts from tables of rows, where each row holds the label, the member pointer, the
 * number format and the optional companion of one printed member. Both public functions start with
 * a header and let appendRows walk their table in order; valueText turns a single value into
 * characters. A position text can end with an age part, which appendAge derives from the time
 * stamp and the arrival time. Because the texts are read by log tools, the order of the rows and
 * each label with its separator are part of the output format.
 */
#include "xog/services/gnss/client/GnssTraceText.h"

#include "conversions/doubleToString.h"
#include "xog/services/common/values/PreciseLocalTime.h"

#include <tuple>
#include <type_traits>

using pos::conversions::doubleToString;

namespace gnssClient {

namespace {

using xog::services::gnss::datatypes::DT_positions_struct;
using xog::services::gnss::datatypes::DT_positionsQuality_struct;
using xog::services::gnss::datatypes::ValueType;
using xog::services::gnss::datatypes::valueTypeName;

constexpr const char* kPositionHeader = "###### position from gnss:";
constexpr const char* kQualityHeader = "###### positions quality from gnss:";
constexpr const char* kValueTypeOpen = " (valueType is ";
constexpr const char* kValueTypeNotSet = "not set";
constexpr const char* kValueTypeClose = ")";
constexpr const char* kSampleIs = ", sample is ";
constexpr const char* kIntoTheFuture = " us into the future compared to PLT";
constexpr const char* kOldAtArrival = " us old at arrival compared to PLT";
constexpr const char* kSampleTime = ", sampleTime = ";
constexpr const char* kArrivalTime = " arrivalTime = ";

/// How a present value is written: an unsigned decimal, or the 16-digit number text.
enum class Format { Decimal, Number };

/// One printed member: the text before a present value, the text of an absent one, the member,
/// how its value is written and its companion (or none).
template <typename S, typename T>
struct Row {
    // Holds its own leading separator, since appendRows puts nothing between two rows.
    const char* set;
    // Replaces label and value together, so it has to name the member itself.
    const char* unset;
    zu::com::optional<T> S::*value;
    Format format;
    // With nullptr the row gets no valueType suffix at all, which differs from a companion that
    // exists but is not set.
    zu::com::optional<ValueType> S::*companion;
};

// Lets S and T be deduced from the member pointer, so a table entry need not spell them out.
// Members without a companion, such as positionType, leave the last argument out.
template <typename S, typename T>
constexpr Row<S, T> row(const char* set, const char* unset, zu::com::optional<T> S::*value, Format format,
                        zu::com::optional<ValueType> S::*companion = nullptr)
{
    return Row<S, T>{set, unset, value, format, companion};
}

template <typename T>
std::string valueText(const T& value, Format format)
{
    // An enum is written as its underlying number whatever the format says, so a position type of
    // 2 gives "2".
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else {
        if (format == Format::Number) {
            return doubleToString(static_cast<double>(value));
        }
        // The cast gives bool and unsigned members one common form, so true is written as 1. It
        // would cut off a fraction, so floating-point members need Format::Number.
        return std::to_string(static_cast<unsigned long long>(value));
    }
}

// Appends the rows in tuple order: the fold over the comma operator runs them from left to right.
// A generic lambda is needed because each row can have another value type.
template <typename S, typename Rows>
void appendRows(std::string& text, const S& record, const Rows& rows)
{
    std::apply([&](const auto&... r) {
        const auto append = [&](const auto& one) {
            const auto& value = record.*(one.value);
            text += value.has_value() ? one.set + valueText(*value, one.format) : std::string(one.unset);
            // The companion is written even when the value is absent, so a record with only a vDOP
            // companion gives ", vDOP value is not set (valueType is Error)".
            if (one.companion != nullptr) {
                const auto& companion = record.*(one.companion);
                text += kValueTypeOpen;
                text += companion.has_value() ? valueTypeName(*companion) : kValueTypeNotSet;
                text += kValueTypeClose;
            }
        };
        (append(r), ...);
    }, rows);
}

using P = DT_positions_struct;
using Q = DT_positionsQuality_struct;
constexpr Format kDecimal = Format::Decimal;
constexpr Format kNumber = Format::Number;

/// The printed members of a position, in the order of the trace.
const auto kPositionRows = std::make_tuple(
    row(" position type=", " position type value is not set", &P::positionType, kDecimal),
    row(", messageCounter=", ", messageCounter value is not set", &P::messageCounter, kNumber),
    row(", LAT=", ", LAT value is not set", &P::latitude, kNumber, &P::latitudeValueType),
    row(", LON=", ", LON value is not set", &P::longitude, kNumber, &P::longitudeValueType),
    row(", altitudeWGS84=", ", altitudeWGS84 value is not set", &P::altitudeWGS84, kNumber,
        &P::altitudeWGS84ValueType),
    row(", altitudeMeanSeaLevel=", ", altitudeMeanSeaLevel value is not set", &P::altitudeMeanSeaLevel, kNumber,
        &P::altitudeMeanSeaLevelValueType),
    row(" yawAngle=", ", yawAngle value is not set", &P::yawAngle, kNumber, &P::yawAngleValueType),
    row(", speed2D=", ", speed2D value is not set", &P::speed2D, kNumber, &P::speed2DValueType),
    row(", preciseLocalTimeSeconds=", ", preciseLocalTimeSeconds value is not set", &P::preciseLocalTimeSeconds,
        kDecimal, &P::preciseLocalTimeSecondsValueType),
    row(", preciseLocalTimeNanoseconds=", ", preciseLocalTimeNanoseconds value is not set",
        &P::preciseLocalTimeNanoseconds, kDecimal, &P::preciseLocalTimeNanosecondsValueType));

/// The printed members of a quality record, in the order of the trace.
const auto kQualityRows = std::make_tuple(
    row(" positionType=", " positionType value is not set", &Q::positionType, kDecimal),
    row(", gDOP=", ", gDOP value is not set", &Q::gDOP, kNumber, &Q::gDOPValueType),
    row(", hDOP=", ", hDOP value is not set", &Q::hDOP, kNumber, &Q::hDOPValueType),
    row(", pDOP=", ", pDOP value is not set", &Q::pDOP, kNumber, &Q::pDOPValueType),
    row(", vDOP=", ", vDOP value is not set", &Q::vDOP, kNumber, &Q::vDOPValueType),
    row(", isActivatedAssistedGNSS=", ", isActivatedAssistedGNSS value is not set", &Q::isActivatedAssistedGNSS,
        kDecimal),
    row(", statusReceiverMode=", ", statusReceiverMode value is not set", &Q::statusReceiverMode, kDecimal),
    row(", statusFixType=", ", statusFixType value is not set", &Q::statusFixType, kDecimal),
    row(", updateRateGNSS=", ", updateRateGNSS value is not set", &Q::updateRateGNSS, kDecimal,
        &Q::updateRateGNSSValueType),
    row(", satsInView=", ", satsInView value is not set", &Q::satsInView, kDecimal, &Q::satsInViewValueType),
    row(", satsInUse=", ", satsInUse value is not set", &Q::satsInUse, kDecimal, &Q::satsInUseValueType),
    row(", satsTracked=", ", satsTracked value is not set", &Q::satsTracked, kDecimal, &Q::satsTrackedValueType),
    row(", statusGNSSAntenna=", ", statusGNSSAntenna value is not set", &Q::statusGNSSAntenna, kDecimal));

// Adds the age only when seconds and nanoseconds are both present; otherwise the text ends after
// the rows. The companions of the two members are not looked at.
void appendAge(std::string& text, const P& position, std::uint64_t arrivalUs)
{
    if (!position.preciseLocalTimeSeconds.has_value() || !position.preciseLocalTimeNanoseconds.has_value()) {
        return;
    }
    // A stamp of 10 s and 2500999 ns gives 10002500 us; the remaining 999 ns are dropped.
    const auto sampleUs = static_cast<std::uint64_t>(xog::services::common::preciseLocalTimeUs(position));
    // The unsigned difference is read as signed to find the direction: arrival 10000000 minus
    // sample 10002500 becomes -2500, so the sample lies in the future.
    const auto age = static_cast<std::int64_t>(arrivalUs - sampleUs);
    text += kSampleIs;
    if (age < 0) {
        // The operands are swapped here so that the printed distance is positive, 2500 in the
        // example above. An age of exactly 0 goes to the other branch and is reported as 0 us old.
        text += std::to_string(sampleUs - arrivalUs) + kIntoTheFuture;
    } else {
        text += std::to_string(arrivalUs - sampleUs) + kOldAtArrival;
    }
    text += kSampleTime + std::to_string(static_cast<std::int64_t>(sampleUs));
    text += kArrivalTime + std::to_string(arrivalUs);
}

}  // namespace

// The header ends in a colon and the first row begins with a space, so the parts join without
// extra separators. `arrivalUs` has to be on the same time base as the stamp, or the age means
// nothing.
std::string positionText(const DT_positions_struct& position, std::uint64_t arrivalUs)
{
    std::string text = kPositionHeader;
    appendRows(text, position, kPositionRows);
    appendAge(text, position, arrivalUs);
    return text;
}

// A quality record has no age part, so no arrival time is needed.
std::string positionsQualityText(const DT_positionsQuality_struct& quality)
{
    std::string text = kQualityHeader;
    appendRows(text, quality, kQualityRows);
    return text;
}

}  // namespace gnssClient
