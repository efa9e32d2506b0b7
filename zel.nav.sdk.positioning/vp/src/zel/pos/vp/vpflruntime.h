// The fusion layer's runtime block (block 6 of a runtime image): its learned values, position
// records and parameters, the sizes of its versions, and its save and restore.
#pragma once

#include <cstdint>

class RawMemBuffer;
struct FL;

/// Runtime types: 0 keeps the configured values that the learn flags guard, 1 takes all.
constexpr uint8_t VPFL_RUNTIME_TYPE_MINIMAL = 0;
constexpr uint8_t VPFL_RUNTIME_TYPE_FULL = 1;
/// The version written and the newest one read.
constexpr uint8_t VPFL_RUNTIME_VERSION = 19;
/// Payload bytes: version 19, version 18 (no AV scale variance), versions 1 to 17 (no position
/// records either).
constexpr uint16_t VPFL_RUNTIME_SIZE = 334;
constexpr uint16_t VPFL_RUNTIME_SIZE_V18 = 326;
constexpr uint16_t VPFL_RUNTIME_SIZE_V17 = 220;

/// Payload bytes of a block of that version; 0 for a version that cannot be read.
uint16_t vpFLRuntimeSize(uint8_t ui8Version);

/// Appends the block of runtime type 0 or 1 to the buffer (a buffer without a block only counts);
/// *pNumBytes is the buffer's write position afterwards. Type 2 and above: 0x900E "Invalid FL
/// Runtime Type" before the lock is taken.
int vpFLSaveRuntime(FL* pFL, uint8_t ui8RuntimeType, RawMemBuffer* pBuffer, uint16_t* pNumBytes);
/// Reads a block of `ui16Length` bytes from the buffer's read position. The type, the version,
/// the exact length of the version and the parameters it carries are checked before anything is
/// applied; a refused block changes nothing (0x900F, or the parameter's own error).
int vpFLRestoreRuntime(FL* pFL, RawMemBuffer* pBuffer, uint16_t ui16Length, uint8_t ui8Swap);
