// The map matcher's runtime block (block 7 of a runtime image): on/off-road state, curvature
// samples, up to 15 candidates with their map ids and the remembered segment; its save, and the
// restore chosen by the image's file version.
#pragma once

#include <cstdint>

#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vpplfwd.h"

class RawMemBuffer;

/// The PL runtime version written and read.
constexpr uint8_t PL_RUNTIME_VERSION = 6;
/// Candidates kept in the block.
constexpr int PL_RUNTIME_CANDIDATES = 15;
/// A distance sum above which a minimal save closes a curvature pair (cm).
constexpr int32_t PL_RUNTIME_PAIR_DISTANCE = 1000;
/// File versions above this one carry the full map id form.
constexpr uint16_t PL_RUNTIME_LEGACY_ID_VERSION = 256;

/// A restore operation: (PL, buffer, length, the image's byte-order byte, version record).
using PLRestoreFn = int (*)(PL* pPL, RawMemBuffer* pBuffer, uint16_t ui16Length, uint8_t ui8Swap,
                            const VPVersionInfo_t* pVersion);
/// A save operation: (PL, runtime type, bytes left, buffer, out length).
using PLSaveFn = int (*)(PL* pPL, uint8_t ui8RuntimeType, uint16_t ui16MaxLength, RawMemBuffer* pBuffer,
                         uint16_t* pNumBytes);

/// One entry of the table of restore operations by file version.
struct PLRestoreCallback {
    PLRestoreFn pfRestore;
    PLSaveFn pfSave;
    uint16_t ui16FileVersion;
};

/// Writes the payload of runtime type 0 (curvature samples summed into pairs above 1000 cm) or
/// 1 (every sample). A type above 1 writes only the version byte and fails with 0x9014; a payload
/// longer than ui16MaxLength fails with 0x900D, *pNumBytes still telling the size needed.
int vpPLSaveRunTime(PL* pPL, uint8_t ui8RuntimeType, uint16_t ui16MaxLength, RawMemBuffer* pBuffer,
                    uint16_t* pNumBytes);
/// Runs the restore of the image's file version: 0, the restore's error, or -1 (0x9021) for a
/// version without an entry, which restores nothing.
int vpPLRestoreRuntime(PL* pPL, RawMemBuffer* pBuffer, uint16_t ui16Length, uint8_t ui8Swap,
                       const VPVersionInfo_t* pVersion);
