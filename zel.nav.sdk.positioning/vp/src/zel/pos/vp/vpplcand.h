// VPCandidate: the candidate record handed to the positioning framework; reading the candidate
// list, the spread of the candidates, and the best-candidate record of the record file.
#pragma once

#include <cstdint>

#include "uttypes.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpplfwd.h"
#include "zel/pos/vp/vpplslot.h"

struct VPCandidate {
    int32_t position[2] = {};  ///< {lon, lat}
    int32_t state = 0;
    int32_t HeadingFromFL = 0;
    int32_t speedFromFL = 0;
    int32_t DistanceFromFL = 0;
    int32_t Probability = -1;
    int32_t travelValue = 2;
    VPDBId segmentID;
    int32_t DistFromLeftNode = 0;
    int32_t Direction = 2;
    int32_t HeadingFromSegment = 0;
    uint8_t bGeoPositionValid = 0;
    int32_t slotKind = 0;
    int32_t segmentLength = 0;
    PLSlot slot;
    uint8_t segmentFlagA = 0;  ///< the segment's node 1 is its link start; 1 without a segment
    uint8_t segmentFlagB = 0;
};

/// The spread of the candidates around the best one.
struct PLCandidateSpread {
    uint8_t valid = 0;
    float latSpread = -1.0f;
    float cross = -1.0f;
    float lonSpread = -1.0f;
};

/// Payload bytes of the best-candidate block: format 20 without and with the link id.
constexpr uint16_t PL_BEST_CANDIDATE_SIZE = 54;
constexpr uint16_t PL_BEST_CANDIDATE_LINK_SIZE = 60;
/// Bytes of a candidate's link identifier in a record: the legacy form, the domain and the link.
constexpr uint32_t PL_CAND_LEGACY_ID_BYTES = 10;
constexpr uint32_t PL_CAND_DOMAIN_BYTES = 8;
constexpr uint32_t PL_CAND_LINK_BYTES = 6;

/// The initial record; the probability is left as it is.
void vpPLCandidateInit(VPCandidate* pCandidate);
/// Candidate n (1 = best) of the list.
int vpPLGetCandidate(PL* pPL, int32_t n, VPCandidate* pCandidate);
/// The spread of the leading positive candidates (after each probability update).
int calcPOCandListAvgPosition(PL* pPL);
/// Writes the best candidate as block 17 while a record file is attached.
int vpPLRecordBestCandidate(PL* pPL);
/// The payload of block 17 for a candidate; its length.
uint16_t vpPLEncodeBestCandidate(const VPCandidate& candidate, uint8_t* pBuffer);
/// Reads a block 17 payload of `ui16Length` bytes of a file of version `ui16Version` into the
/// recorded candidate; a block too short for its format is 0x900F and changes nothing.
int vpPLReadBestCandidate(PL* pPL, const uint8_t* pData, uint16_t ui16Length, uint16_t ui16Version, uint8_t ui8Swap);
/// The recorded candidate of playback.
int GetRecordedBestCandidate(PL* pPL, VPCandidate* pCandidate);
