// Test support of the hybrid map: the link side built in the application's order on a manual
// clock, log lines joined from their pieces, and builders of map-data links.
#pragma once

#include "hybridmap/convert/LinkIds.h"
#include "hybridmap/store/IdText.h"
#include "hybridmap/LinkSide.h"

#include "ara/log/capture.h"
#include "ara/time/manual_time.h"
#include "xog/services/lvm2/testing/Lvm2TestData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hybridmap::testing {

namespace lvt = xog::services::lvm2::testing;

/// A record's pieces without the blanks that the log puts between them.
inline std::string joined(const ara::log::testing::Record& record)
{
    std::string text;
    for (const std::string& piece : record.arguments) {
        text += piece;
    }
    return text;
}

/// The joined lines of one context, in order.
inline std::vector<std::string> lines(const ara::log::testing::CaptureSink& sink, const std::string& context)
{
    std::vector<std::string> out;
    for (const auto& record : sink.records()) {
        if (record.contextId == context) {
            out.push_back(joined(record));
        }
    }
    return out;
}

/// How often a joined line was written in any context.
inline std::size_t countLine(const ara::log::testing::CaptureSink& sink, const std::string& line)
{
    std::size_t n = 0;
    for (const auto& record : sink.records()) {
        n += joined(record) == line ? 1 : 0;
    }
    return n;
}

/// The reference base of the links that the builders make.
inline lvm2::DT_referenceBase_struct defaultBase() { return lvt::referenceBase(0x1234, 0x5678, 0xAABBCCDD); }

/// The reference bases of the default layer information.
inline const ReferenceBases kBases{defaultBase()};

/// A complete link of `points` points starting at (longitude, latitude), `step` units apart
/// eastwards.
inline lvm2::DT_link_struct eastLink(std::uint64_t number, std::int32_t longitude, std::int32_t latitude,
                                     std::size_t points = 2, std::int32_t step = 1000)
{
    lvm2::DT_link_struct link = lvt::link(number, points, longitude, latitude);
    auto& shape = *link.shapePoints->arrayMember;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        shape[i].longitude = longitude + static_cast<std::int32_t>(i) * step;
    }
    return link;
}

/// The link side of the application, built in its order, on a manual clock.
class HybridMapFixture : public ::testing::Test, protected LinkSide {
protected:
    HybridMapFixture() : LinkSide(1024) {}

    /// Advances the clock by one millisecond, so every registration gets its own stamp.
    void tick() { clock.advance(1000000); }

    /// The layer of these links with the default layer information.
    static lvm2::DT_linkLayerShortRange_struct layerOf(std::vector<lvm2::DT_link_struct> links)
    {
        return lvt::linkLayer(std::move(links));
    }

    GlobalLinkId idOf(std::uint64_t number) const
    {
        return getLinkId(eastLink(number, 0, 0), {defaultBase()});
    }

    ara::time::testing::ManualTime clock{1000000000};
};

}  // namespace hybridmap::testing
