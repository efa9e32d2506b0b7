// The plain values of a map-matched candidate that the output conversions take: the SDK
// candidate's own, and the attribute flags of its link as the lifetime structure and the link
// store give them.
#pragma once

#include "output/MapMatchedCandidate.h"
#include "zel/nav/sdk/positioning/PositionCandidate.h"

namespace hybridmap {

class Lifetime;

/// The candidate's values; its link is looked up (and its use counted) only with a valid domain id.
pos::output::MapMatchedCandidate mapMatchedValues(const zel::nav::sdk::positioning::PositionCandidate& candidate,
                                                  Lifetime& lifetime);

}  // namespace hybridmap
