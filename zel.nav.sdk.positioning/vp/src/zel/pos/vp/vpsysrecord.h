// Recording and playback of the engine: a record file opens with the runtime image of its start,
// the objects append their blocks step by step, and playback feeds them back one calculation step
// (from one PL marker to the next) at a time.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpfileblock.h"

struct VPSystem;
struct VPCandidate;

/// Ids of the command markers (block 25): the stretch between them is not played.
constexpr uint8_t VPSYS_COMMAND_SKIP_BEGIN = 1;
constexpr uint8_t VPSYS_COMMAND_SKIP_END = 2;

/// Starts a recording into the file: byte-order byte, VERSION_INFO {version, start time}, the full
/// runtime image, the optional 30-byte label, and the object list's directory. A recording that
/// already runs fails with 0x9011 and stays as it is.
int vpSysRecordData(VPSystem* pSystem, uint32_t ui32StartTime, utIO_o* hRecordFile, const char* pszLabel,
                    uint16_t ui16FileVersion, uint32_t ui32Generation);
/// Writes the end-of-record block, closes the file and detaches it from the objects; without a
/// recording, 0 with a warning.
int vpSysEndRecord(VPSystem* pSystem);
/// Writes a block of the host while recording (1); 0 when no recording runs. No lock.
int vpSysRecordBlock(VPSystem* pSystem, const VPHeader* pHeader, const void* pPayload);

/// Opens a record file for playback and restores its runtime image into the engine; the start
/// time stamp and the label (30 bytes) when asked for.
int vpSysPlayData(VPSystem* pSystem, utIO_o* hPlayFile, uint32_t* pui32StartTime, char* pszLabel);
/// Plays the blocks of one calculation step: 0 after a complete step, else the error or the
/// end-of-file warning 0x9020 with *pui8End set.
int vpSysPlayStep(VPSystem* pSystem, uint32_t* pui32TimeStamp, VPCandidate* pBest, int32_t* pi32GpsTime,
                  uint8_t* pui8End);
/// Detaches and closes the play file.
int vpSysClosePlayFile(VPSystem* pSystem);
/// Sets the play file back to its start.
int vpSysRewindPlayFile(VPSystem* pSystem);
