// Test support of the lane side: the link side of the application with a lifetime that purges
// after every registration, links stored through the filter, and the lane builders.
#pragma once

#include "hybridmap/lanes/LaneLayerBuilders.h"
#include "hybridmap/test/HybridMapFixture.h"

#include <vector>

namespace hybridmap::testing {

using namespace lanebuild;

/// Builds the link side in the application's order; `purgeThreshold` registrations make a purge
/// remove every link.
class LaneMapFixture : public ::testing::Test, protected LinkSide {
protected:
    explicit LaneMapFixture(std::uint32_t purgeThreshold = 1024) : LinkSide(purgeThreshold, 255) {}

    /// Stores links of these numbers, each `points` points, one row per link.
    void storeLinks(const std::vector<std::uint16_t>& numbers, std::size_t points = 3)
    {
        std::vector<lvm2::DT_link_struct> links;
        for (std::uint16_t n : numbers) {
            links.push_back(eastLink(n, 0x08000000, 0x22000000 + n * 100, points, 1000));
        }
        auto layer = lvt::linkLayer(std::move(links));
        filter.storeLinks(layer);
    }

    static GlobalLinkId linkIdOf(std::uint16_t number)
    {
        return toGlobalLinkId(lvt::featureReference(0, number), {defaultBase()});
    }

    /// Copies of the stored lane records of a link; empty when it has none.
    std::vector<LinkLaneInfo> stored(std::uint16_t number)
    {
        auto copies = database.readLaneInfo(linkIdOf(number), [](const LinkLaneInfoList& list) {
            return std::vector<LinkLaneInfo>(list.infos.begin(), list.infos.end());
        });
        return copies ? *copies : std::vector<LinkLaneInfo>{};
    }
};

}  // namespace hybridmap::testing
