// PositioningData: the deep copy and the GNSS summary word.
#include "vesktools/PositioningData.h"

#include <algorithm>
#include <iterator>

namespace vesktools {

using veskcore::Sint32;

namespace {

/// The summary word's fields: three 8-bit counts from bit 0, the systems from bit 24, the 3-bit
/// value from bit 29.
constexpr std::uint32_t kCountsMask = 0x00FFFFFFu;
// The fields meet without gaps: counts in bits 0 to 23, systems in 24 to 28, the 3-bit value in 29
// to 31. Moving or widening one means changing its neighbours too.
constexpr int kSystemsShift = 24;
constexpr std::uint32_t kSystemsBits = 0x1Fu;
constexpr int kValue3Shift = 29;
constexpr std::uint32_t kValue3Bits = 0x7u;
constexpr int kCountBits = 8;
constexpr int kCounts = 3;

// Clears the field, then inserts the value cut to the field's width, so an oversized value can't
// spill into the next field. For the systems field, 0x25 is cut to 0x05 and lands as 0x05000000.
std::uint32_t withField(std::uint32_t word, int shift, std::uint32_t bits, std::uint32_t value)
{
    return (word & ~(bits << shift)) | ((value & bits) << shift);
}

}  // namespace

PositioningData::PositioningData()
{
    m_Age.start();
}

PositioningData::PositioningData(const PositioningData& other)
{
    // The copy's age counts from its own construction; the other record's age is not taken over.
    m_Age.start();
    copyFrom(other);
}

PositioningData& PositioningData::operator=(const PositioningData& other)
{
    // Without this check a self-assignment would wipe the record's own dead-reckoning and wheel
    // data in the two resets below.
    if (this != &other) {
        copyFrom(other);
        // A target in use may hold blocks from an earlier cycle, so they are reset to match what
        // the copy constructor leaves. The age runs on.
        m_DRData = DRData();
        m_SensorStatus = WheelSensorStatus();
    }
    return *this;
}

void PositioningData::copyFrom(const PositioningData& other)
{
    m_Status = other.m_Status;
    m_DistPerPulse = other.m_DistPerPulse;
    m_PositionAccuracy = other.m_PositionAccuracy;
    m_LearnLevel = other.m_LearnLevel;
    m_Reference = other.m_Reference;
    // Each record owns its sensor data and candidates alone, so a copy outlives its source. A null
    // source also clears what the target held.
    m_pSensorData = other.m_pSensorData ? std::make_unique<PositioningSensorData>(*other.m_pSensorData) : nullptr;
    m_pCandidates = other.m_pCandidates ? std::make_unique<CandidateStore>(*other.m_pCandidates) : nullptr;
    m_PositioningMode = other.m_PositioningMode;
    m_GNSSSummary = other.m_GNSSSummary;
    m_Altitude = other.m_Altitude;
    std::copy(std::begin(other.m_Values16), std::end(other.m_Values16), std::begin(m_Values16));
    m_GNSSLatitude = other.m_GNSSLatitude;
    m_GNSSLongitude = other.m_GNSSLongitude;
    m_GNSSHeading = other.m_GNSSHeading;
    m_NewPositionData = other.m_NewPositionData;
}

void PositioningData::setSensorData(PositioningSensorData*& pData)
{
    // The object must come from new and must not be the one already held, because reset deletes
    // the old object.
    m_pSensorData.reset(pData);
    pData = nullptr;
}

void PositioningData::setCandidates(CandidateStore*& pStore)
{
    m_pCandidates.reset(pStore);
    pStore = nullptr;
}

bool PositioningData::hasCandidates() const
{
    return m_pCandidates != nullptr && m_pCandidates->size() > 0;
}

void PositioningData::setGNSSCounts(std::uint8_t first, std::uint8_t second, std::uint8_t third)
{
    // Counts compare as signed, so 200 becomes -56 and the triple 200, 10, 5 is refused.
    const auto signedCount = [](std::uint8_t count) { return static_cast<std::int8_t>(count); };
    const bool ordered = signedCount(first) >= signedCount(second) && signedCount(second) >= signedCount(third);
    // For 12, 8 and 5 this gives 12 + 2048 + 327680, which is 0x0005080C. A refused triple clears
    // all three counts, while the systems and the 3-bit value stay.
    const std::uint32_t counts =
        ordered ? (std::uint32_t{first} | std::uint32_t{second} << kCountBits | std::uint32_t{third} << 2 * kCountBits)
                : 0u;
    m_GNSSSummary = (m_GNSSSummary & ~kCountsMask) | counts;
}

std::uint8_t PositioningData::getGNSSCount(int index) const
{
    // The index wraps, so 3 reads the first count again; the cast drops the bits above the count.
    return static_cast<std::uint8_t>(m_GNSSSummary >> ((index % kCounts) * kCountBits));
}

void PositioningData::setGNSSSystems(std::uint8_t mask)
{
    m_GNSSSummary = withField(m_GNSSSummary, kSystemsShift, kSystemsBits, mask);
}

std::uint8_t PositioningData::getGNSSSystems() const
{
    return static_cast<std::uint8_t>((m_GNSSSummary >> kSystemsShift) & kSystemsBits);
}

void PositioningData::setGNSSValue3(std::uint8_t value)
{
    m_GNSSSummary = withField(m_GNSSSummary, kValue3Shift, kValue3Bits, value);
}

std::uint8_t PositioningData::getGNSSValue3() const
{
    return static_cast<std::uint8_t>((m_GNSSSummary >> kValue3Shift) & kValue3Bits);
}

std::string PositioningData::getGNSSSystemsText() const
{
    std::string text;
    const std::uint8_t mask = getGNSSSystems();
    // The mask keeps five bits but only four have names. Mask 0x05 gives "GPS GLO ", while 0x10
    // alone adds nothing and ends as "UNK ".
    for (std::size_t bit = 0; bit < std::size(kSystemNames); ++bit) {
        if ((mask & (1u << bit)) != 0) {
            text += kSystemNames[bit];
        }
    }
    return text.empty() ? kUnknownSystem : text;
}

void PositioningData::setValues16(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    m_Values16[0] = a;
    m_Values16[1] = b;
    m_Values16[2] = c;
}

void PositioningData::setGNSSPosition(Sint32 latitude, Sint32 longitude, Sint32 heading)
{
    m_GNSSLatitude = latitude;
    m_GNSSLongitude = longitude;
    m_GNSSHeading = heading;
}

}  // namespace vesktools
