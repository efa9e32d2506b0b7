// The identifier kinds the identifier fuzz targets read, chosen by the input's first byte, and the
// round trip they check on each form.
#pragma once

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/common/RoadFeatureId.h"
#include "zel/nav/middleware/interface/types/metadata/AreaId.h"
#include "zel/nav/middleware/interface/types/metadata/TimeZoneId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/nav/middleware/interface/types/routing/IntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/LinkId.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace idfuzz {

namespace types = zel::nav::middleware::interface::types;

inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// Runs `check<Id>()` of the checker for the kind the selector names.
template <typename Checker>
void forKind(std::uint8_t selector, Checker& checker) {
    switch (selector % 9) {
        case 0: checker.template run<types::DomainId>(); break;
        case 1: checker.template run<types::routing::LinkId>(); break;
        case 2: checker.template run<types::routing::GlobalLinkId>(); break;
        case 3: checker.template run<types::routing::IntersectionId>(); break;
        case 4: checker.template run<types::routing::GlobalIntersectionId>(); break;
        case 5: checker.template run<types::common::RoadFeatureId>(); break;
        case 6: checker.template run<types::common::GlobalRoadFeatureId>(); break;
        case 7: checker.template run<types::metadata::AreaId>(); break;
        default: checker.template run<types::metadata::TimeZoneId>(); break;
    }
}

/// Reads an identifier from `encoded` in the form `Form` (static `read(encoded, id)` giving false
/// when it does not read, static `write(id)` giving the encoding); one that reads is written, and
/// the written form reads back to an identifier that writes the same.
template <typename Form>
struct RoundTrip {
    typename Form::Encoded encoded;

    template <typename Id>
    void run() {
        Id id;
        if (!Form::read(encoded, id)) {
            return;
        }
        const typename Form::Encoded written = Form::write(id);
        Id again;
        check(Form::read(written, again));
        check(Form::write(again) == written);
    }
};

}  // namespace idfuzz
