// Helpers of the geometry tests: whole-degree units and the capture of clamping messages.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_TEST_GEOTESTSUPPORT_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_TEST_GEOTESTSUPPORT_H

#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include "ara/log/capture.h"

#include <cstddef>
#include <string>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace test {

constexpr std::int32_t kUnitsPerDegree = 11930465;  // one degree, rounded to whole units

/// Counts the log records that hold a text while it lives.
class LogCapture {
public:
    std::size_t countContaining(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& record : m_sink.records()) {
            if (record.text.find(text) != std::string::npos) {
                ++n;
            }
        }
        return n;
    }
    std::size_t countClampings() const { return countContaining("Invalid GeoPosition("); }

private:
    ara::log::testing::CaptureSink m_sink;
};

}}  // namespace geo::test
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
