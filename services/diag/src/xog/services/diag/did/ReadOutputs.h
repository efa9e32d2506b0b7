// The Read records of the seven data identifiers, each with the table of its output arguments
// in wire order (uint8, big-endian uint16, uint8 arrays and vectors with a 4-byte length).
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

namespace xog::services::diag::did {

/// 0x14A0: the eleven input statuses.
struct InputsOutput {
    std::uint8_t gnss, bdOdometrie, kameraPosition, kameraLandmarken, topViewLandmarken, lidarLandmarken,
        radarLandmarken, bdKarteLvm, zeitmaster, kameraBvLinien, kameraOdometrie;
    static constexpr auto kArguments =
        std::make_tuple(&InputsOutput::gnss, &InputsOutput::bdOdometrie, &InputsOutput::kameraPosition,
                        &InputsOutput::kameraLandmarken, &InputsOutput::topViewLandmarken,
                        &InputsOutput::lidarLandmarken, &InputsOutput::radarLandmarken, &InputsOutput::bdKarteLvm,
                        &InputsOutput::zeitmaster, &InputsOutput::kameraBvLinien, &InputsOutput::kameraOdometrie);
};

/// 0x14A1: map-matched, dead-reckoned and static output.
struct OutputsOutput {
    std::uint8_t mapMatched, deadReckoning, staticOutput;
    static constexpr auto kArguments =
        std::make_tuple(&OutputsOutput::mapMatched, &OutputsOutput::deadReckoning, &OutputsOutput::staticOutput);
};

/// 0x14A2: the map-matched position record cut into twelve arrays.
struct MmPosOutput {
    std::array<std::uint8_t, 5> latitude;
    std::array<std::uint8_t, 5> longitude;
    std::array<std::uint8_t, 3> altitude;
    std::array<std::uint8_t, 1> mapMatchState;
    std::array<std::uint8_t, 3> horizontalAccuracy;
    std::array<std::uint8_t, 1> year, month, day, hour, minute, second;
    std::array<std::uint8_t, 2> milliseconds;
    static constexpr auto kArguments = std::make_tuple(
        &MmPosOutput::latitude, &MmPosOutput::longitude, &MmPosOutput::altitude, &MmPosOutput::mapMatchState,
        &MmPosOutput::horizontalAccuracy, &MmPosOutput::year, &MmPosOutput::month, &MmPosOutput::day,
        &MmPosOutput::hour, &MmPosOutput::minute, &MmPosOutput::second, &MmPosOutput::milliseconds);
};

/// 0x14A3: four bytes, four 16-bit values, two bytes.
struct SystemOutput {
    std::uint8_t overallSystem, zavSystem, zavCycleTime, lblSystem;
    std::uint16_t value4, value6, value8, value10;
    std::uint8_t mapMatchingSystem, laneMatchingSystem;
    static constexpr auto kArguments =
        std::make_tuple(&SystemOutput::overallSystem, &SystemOutput::zavSystem, &SystemOutput::zavCycleTime,
                        &SystemOutput::lblSystem, &SystemOutput::value4, &SystemOutput::value6,
                        &SystemOutput::value8, &SystemOutput::value10, &SystemOutput::mapMatchingSystem,
                        &SystemOutput::laneMatchingSystem);
};

/// 0x1190 to 0x1192: one status byte in an array, then the data bytes.
struct DataBusOutput {
    std::array<std::uint8_t, 1> status;
    std::vector<std::uint8_t> data;
    static constexpr auto kArguments = std::make_tuple(&DataBusOutput::status, &DataBusOutput::data);
};

}  // namespace xog::services::diag::did
