// Queries on their own thread while the map-data thread stores layers and purges: the reads see
// whole links or none (run under the thread checker in its job).
#include "hybridmap/test/HybridMapFixture.h"

#include <atomic>
#include <thread>

namespace hybridmap::testing {
namespace {

using ara::log::LogLevel;
using ara::log::testing::CaptureSink;

// Adds a second lifetime structure with its own index and filter on top of the fixture's link
// side. Each member takes the address of one declared before it, so their order matters.
class Concurrency : public HybridMapFixture {
protected:
    Lifetime eager{&accessor, &laneLayerStore, 40, 20, 1};
    SpatialIndex index{&writer, &accessor, &eager};
    LinkDataFilter eagerFilter{&index};
};

TEST_F(Concurrency, QueriesDuringStoresAndPurges)
{
    // Closes the cycle: the filter reaches `eager` through the index and so can only be set once
    // all three exist.
    eager.setLinkDataFilter(&eagerFilter);
    CaptureSink quiet(LogLevel::kFatal);
    std::atomic<bool> done{false};
    std::atomic<std::size_t> copies{0};
    std::thread query([&] {
        const GeoBox world(-1073741824, INT32_MIN, 1073741823, INT32_MAX);
        while (!done.load()) {
            for (const GlobalLinkId& id : index.locate(world)) {
                // Even after a successful `touch` the two reads below lock separately, so a purge
                // may come between them and either can be empty.
                if (!eager.touch(id)) {
                    continue;
                }
                const auto basic = findBasicLink(accessor, id);
                const auto shape = database.readLink(id, &LinkDatabaseAccessor::getShapePoints);
                if (basic && shape) {
                    EXPECT_EQ(basic->linkId, id);
                    EXPECT_EQ(shape->size(), 3U);
                    copies.fetch_add(1);
                }
            }
        }
    });
    for (std::uint64_t layer = 0; layer < 20; ++layer) {
        std::vector<lvm2::DT_link_struct> links;
        for (std::uint64_t n = 0; n < 25; ++n) {
            // The 500 numbers wrap at 300, so layers 12 to 19 store links 0 to 199 a second time.
            const std::uint64_t number = (layer * 25 + n) % 300;
            links.push_back(eastLink(number, static_cast<std::int32_t>(number) * 5000, 0, 3));
        }
        auto linkLayer = layerOf(std::move(links));
        eagerFilter.storeLinks(linkLayer);
        tick();
        eager.purge();
    }
    done.store(true);
    // The thread uses locals of this test by reference, so it must end before they go; the sizes
    // are then compared with no query running.
    query.join();
    EXPECT_EQ(eager.size(), index.size());
    SUCCEED() << copies.load() << " links copied";
}

}  // namespace
}  // namespace hybridmap::testing
