// The two adaptation records of the data-distribution service (1500 GNSS antenna offset, 1501
// fusion configuration): their decoding, the sensor setup a new configuration rewrites, and the
// texts with which a new record is logged.
#pragma once

#include "xog/services/diagnosticdatadistribution/client/ZavConfiguration.h"

#include "ara/log/logger.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace diagDataDistClient {

using RawData = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kAntennaOffsetId = 1500;
inline constexpr std::uint64_t kZavConfigurationId = 1501;
inline constexpr std::size_t kAntennaOffsetLength = 8;
inline constexpr std::size_t kZavConfigurationLength = 20;

/// The GNSS antenna offset in metres; all 0.0 until the first record 1500.
struct AntennaOffset {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double axleDistance = 0.0;
};

/// One flag per monitored input of the diagnosis service, in its input order; 0 = not configured.
using SensorSetup = std::array<std::uint8_t, 11>;
inline constexpr SensorSetup kDefaultSensorSetup{1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0};

/// Record 1500 (exactly 8 bytes): four big-endian hundredths of a metre, each at most 10.0 m.
AntennaOffset decodeAntennaOffset(const RawData& raw);
/// Record 1501 (exactly 20 bytes).
ZavConfiguration decodeZavConfiguration(const RawData& raw);
/// Rewrites the entries of `setup` that a new configuration sets; the others keep their values.
void updateSensorSetup(SensorSetup& setup, const ZavConfiguration& configuration);

/// "[index]: 0xbyte " per byte, index and byte in lowercase hexadecimal.
std::string rawDataToString(const RawData& raw);
/// The info text of a new antenna offset, with its retained raw bytes.
void logAntennaOffset(ara::log::Logger& logger, const RawData& raw, const AntennaOffset& offset);
/// The info text of a new fusion configuration, with its retained raw bytes.
void logZavConfiguration(ara::log::Logger& logger, const RawData& raw, const ZavConfiguration& configuration);

}  // namespace diagDataDistClient
