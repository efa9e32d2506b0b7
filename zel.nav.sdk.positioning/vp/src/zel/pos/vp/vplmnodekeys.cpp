/*
 * Finds a node's key in a map and stamps the key with a running use counter. When all 4095 keys
 * are taken, the key with the lowest stamp is recycled. Map and node table must change together,
 * because eviction finds the old map entry through the table.
 */
#include "zel/pos/vp/vplmnodekeys.h"

namespace {

constexpr uint16_t kInvalidNodeKey = 0;
constexpr uint16_t kFirstKey = 1;

/// The key used longest ago.
uint16_t vpLMNodeKeyOldest(const VPLMNodeKeys& keys)
{
    uint16_t oldest = kFirstKey;
    for (uint16_t key = kFirstKey; key < kVPLMNodeKeyCount; ++key) {
        if (keys.lastUse[key] < keys.lastUse[oldest]) {
            oldest = key;
        }
    }
    return oldest;
}

}  // namespace

uint16_t vpLMNodeKey(VPLMNodeKeys& keys, const zel::nav::middleware::interface::types::routing::GlobalIntersectionId& node)
{
    if (!node.domainId.isValid()) {
        return kInvalidNodeKey;
    }
    ++keys.uses;
    const auto found = keys.byNode.find(node);
    if (found != keys.byNode.end()) {
        keys.lastUse[found->second] = keys.uses;
        return found->second;
    }
    // Entries leave the map only when their key is reused, so size plus one is the next unused
    // key; 4095 entries give 4096, which forces reuse.
    uint16_t key = static_cast<uint16_t>(keys.byNode.size() + kFirstKey);
    if (key >= kVPLMNodeKeyCount) {
        key = vpLMNodeKeyOldest(keys);
        keys.byNode.erase(keys.nodes[key]);
    }
    keys.byNode.emplace(node, key);
    if (key >= keys.nodes.size()) {
        keys.nodes.resize(key + 1U);
    }
    keys.nodes[key] = node;
    keys.lastUse[key] = keys.uses;
    return key;
}
