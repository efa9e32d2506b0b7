// The map matcher's lane-matching step: the hand-over of the best candidate to HD and SD lane
// matching, the lane-matching segment pool and the SD consistency line.
#pragma once

#include <cstdint>
#include <vector>

#include "sdlm/CandidateLaneData.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vpplfwd.h"

/// Name of the logger of the consistency line.
extern const char* const VPPL_SDLM_CONSISTENCY_LOGGER_NAME;  // "sdk.pos.sdlmConsistency"

/// The vector holds a record of that link.
bool vpLMSegPoolContains(const std::vector<LMSegment>& segments, const VPDBId& id);
/// Appends one record per lane-data entry of the segment whose road feature has a value, unless
/// the link is already in the vector.
void vpLMSegPoolAddSegment(PL* pPL, PLSegment* pSegment, std::vector<LMSegment>& segments);
/// Adds the links that leave the node ahead (right node for direction 0, left node for 1).
void vpLMSegPoolAddSuccessors(PL* pPL, PLSegment* pSegment, int32_t i32Direction, std::vector<LMSegment>& segments);
/// The pool around candidate n (1-based) of the candidate list, in its direction.
void vpLMSegPoolFromCandidate(PL* pPL, int32_t i32Candidate, std::vector<LMSegment>& segments);
/// The pool around a link found in or added to the L pool; nothing when the L pool is empty.
void vpLMSegPoolFromId(PL* pPL, const VPDBId& id, std::vector<LMSegment>& segments, int32_t i32Direction);
/// Follows the lane result's lane into the links that succeed it; true when the last of them
/// added records.
bool vpLMSegPoolFromLaneResult(PL* pPL, PLSegment* pSegment, std::vector<LMSegment>& segments,
                               int32_t i32Direction);
/// Rebuilds the pool around the link of the processor's lane result.
void vpLMSegPoolRefresh(PL* pPL, std::vector<LMSegment>& segments, int32_t i32Direction);
/// The consistency line of an SD result copied into the lane result.
void vpplLogSDLMConsistency(PL* pPL, const PLOutCandidate& best, const CandidateLaneData& laneResult);
