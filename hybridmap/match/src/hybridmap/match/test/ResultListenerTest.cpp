// The wait for the result of the map's opening: an opening that publishes nothing is an error
// naming the extract, not a start whose first fix would take a late result for its own.
#include "hybridmap/match/ResultListener.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace hybridmap::match {
namespace {

TEST(ResultListener, AnOpeningThatPublishesNothingIsAnErrorNamingTheExtract)
{
    ResultListener listener;
    try {
        listener.awaitOpening("monaco.osm.pbf", 50, 5);
        FAIL() << "an opening without a result was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "monaco.osm.pbf: the engine published nothing within 50 ms of opening the map");
    }
}

TEST(ResultListener, TheOpeningsResultAndThoseRightAfterItAreTakenBeforeTheFirstFix)
{
    ResultListener listener;
    std::thread engine([&] {
        for (int i = 0; i < 3; ++i) {
            listener.onNewCalculationInfo({});
        }
    });
    EXPECT_NO_THROW(listener.awaitOpening("six_ways.osm", 10000, 100));
    engine.join();
}

}  // namespace
}  // namespace hybridmap::match
