// The map matcher's blocks in the engine's record file (marker, sync frame, the fusion-layer data
// sample and the map database change), their readers for playback, and the three distance
// corrections that the next cycle's shift and the feedback take.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpplfwd.h"

struct VPDBVersion;

/// Kinds of the nested PL record (block 23).
constexpr uint8_t PL_RECORD_FL_DATA = 0;
constexpr uint8_t PL_RECORD_DB_CHANGE = 1;
/// Payload sizes.
constexpr uint16_t PL_MARKER_SIZE = 9;
constexpr uint16_t PL_SYNC_FRAME_SIZE = 8;
constexpr uint16_t PL_FL_DATA_SIZE = 29;
/// The nested header in front of a PL record's payload.
constexpr uint16_t PL_RECORD_HEADER_SIZE = 4;
/// The sync frame's pattern.
extern const uint8_t PL_SYNC_PATTERN[PL_SYNC_FRAME_SIZE];

/// Indices of the PL's distance-correction state.
constexpr int PL_CORR_GPS = 0;
constexpr int PL_CORR_GPS_BEYOND = 1;
constexpr int PL_CORR_ROUNDABOUT = 2;
constexpr int PL_CORR_ON_LINK = 3;

/// Block 18: kind 0, the cycle's time stamp and its GPS time.
int vpPLWriteFilePLMarker(PL* pPL, int32_t i32GpsTime, uint32_t ui32TimeStamp);
/// Block 22: the sync pattern.
int vpPLWriteSyncFrame(PL* pPL);
/// The headers of block 23: outer {23, 0, n + 4}, nested {kind, 0, n}.
int vpPLRecordDBChange(PL* pPL, utIO_o* hFile, uint8_t ui8Kind, uint16_t ui16Length);
/// Block 23 kind 0: the fusion-layer data sample.
int vpPLRecordFLData(PL* pPL, const PLFLData* pData);
/// Block 23 kind 1: the previous and the new map database version.
int vpPLRecordDBVersionChange(PL* pPL, const VPDBVersion* pPrevious, const VPDBVersion* pNew);

/// Reads a marker payload of `ui16Length` bytes; a time stamp of 0 replays as the cycle time +
/// 1000. A kind other than 0 or a short payload is an error.
int vpPLReadFilePLMarker(PL* pPL, const uint8_t** ppCursor, uint16_t ui16Length, uint8_t ui8Swap,
                         uint32_t* pTimeStamp, int32_t* pGpsTime);
/// Compares a sync payload with the pattern up to its first differing byte: 0 when all eight
/// bytes match, 1 otherwise; never an error.
int vpPLReadSyncFrame(PL* pPL, const uint8_t** ppCursor, uint16_t ui16Length, uint8_t ui8Swap);
/// Decodes a block 23 payload; a fusion-layer sample is read and discarded, a sample shorter than
/// its record is passed over.
int vpPLReadDBChange(PL* pPL, const uint8_t* pBlock, uint8_t ui8Swap, uint16_t ui16Length);

/// Distance (cm) of the best candidate from the cycle's GPS position; -1000000 without a best
/// candidate, a GPS time or a valid GPS position.
int32_t vpPLIsPositionPlausible(PL* pPL);

/// The correction of the best candidate's distance along its link from a nearer candidate on the
/// same link and direction (state index 0), and whether that one lies beyond the threshold (1).
int vpplComputeDistanceCorrection(PL* pPL, const FLPositionInfo* pGps, int32_t* pDistCorr);
/// The correction on a roundabout towards the DR matched distance.
int vpplComputeDistanceCorrectionRoundAbout(PL* pPL, int32_t* pDistCorr);
/// The along-link correction of the best candidate with the PL's on-road distance.
int vpplComputeDistanceCorrectionOnLink(PL* pPL, int32_t* pDistCorr);
/// The along-link correction of candidate B towards its segment's DR matched distance, with the
/// on-road distance and the cycle's driven distance.
int vpplDistanceCorrectionOnLink(const PLOutCandidate* pBest, int32_t i32OnRoadDistance, const PLFLData* pData,
                                 int32_t* pDistCorr);
