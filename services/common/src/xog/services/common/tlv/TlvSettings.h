// The serialisation settings every SOME/IP TLV reader and writer of the system is given.
#pragma once

#include <cstdint>

namespace xog::services::common::tlv {

/// Byte-order codes of the settings record.
inline constexpr std::uint32_t kBigEndian = 4321;
inline constexpr std::uint32_t kLittleEndian = 1234;

/// One constant record per call: byte order and the configured length-field sizes in bytes.
struct SerializationSettings {
    std::uint32_t byteOrder = kBigEndian;
    std::uint32_t arrayLengthFieldSize = 4;
    std::uint32_t structLengthFieldSize = 4;
    std::uint32_t stringLengthFieldSize = 4;
    std::uint32_t reserved = 1;  // carried along; nothing reads it
};

/// The settings of every service, type and direction of the system.
inline constexpr SerializationSettings kSettings{};

}  // namespace xog::services::common::tlv
