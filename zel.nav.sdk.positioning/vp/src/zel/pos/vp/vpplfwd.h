// Forward declarations of the map-matching object and the records it hands to map access and lane matching.
#pragma once

struct PL;
struct PLSegment;
using PLSeg = PLSegment;
struct PLFLData;
struct PLOutCandidate;
namespace zel::nav::sdk::positioning::lanematching {
struct LMSegment;
}
using LMSegment = zel::nav::sdk::positioning::lanematching::LMSegment;

