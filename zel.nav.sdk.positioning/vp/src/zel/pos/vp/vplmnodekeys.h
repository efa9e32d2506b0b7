// VPLMNodeKeys: the 12-bit keys of the nodes in the lane connections of the lane-matching pool,
// one key per node, handed out in order and reused only for the node used longest ago.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"

/// Keys 1 to 4095 of valid nodes; key 0 stands for a node of an invalid domain.
constexpr uint16_t kVPLMNodeKeyCount = 4096;

/// A node keeps its key while it is among the 4095 nodes used most recently, so the nodes of one
/// pool (and of the lane model built from the last pools) never share a key.
struct VPLMNodeKeys {
    std::map<zel::nav::middleware::interface::types::routing::GlobalIntersectionId, uint16_t> byNode;
    /// The node that holds each key (grown as keys are handed out: an engine is created with
    /// none), and the use count when it was last asked for.
    std::vector<zel::nav::middleware::interface::types::routing::GlobalIntersectionId> nodes;
    std::array<uint64_t, kVPLMNodeKeyCount> lastUse{};
    uint64_t uses = 0;
};

/// The key of the node: its own while it holds one, else the next free key, else the key of the
/// node used longest ago, which loses it.
uint16_t vpLMNodeKey(VPLMNodeKeys& keys,
                     const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node);
