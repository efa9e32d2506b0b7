// The generated skeleton of the Positioning service: its two fields, `posMapInfo` then `positions`.
#pragma once

#include "xog/services/positioning/Positioning.h"

#include "ara/com/internal/skeleton/field.h"
#include "ara/com/internal/skeleton/skeleton.h"

#include <string>
#include <utility>

namespace xog::services::positioning::skeleton {

class PositioningSkeleton : public ara::com::internal::skeleton::Skeleton<Positioning> {
public:
    PositioningSkeleton(std::string instance, Mode mode)
        : Skeleton(std::move(instance), mode), posMapInfo(impl()), positions(impl())
    {
    }

    ara::com::internal::skeleton::Field<Positioning::posMapInfo> posMapInfo;
    ara::com::internal::skeleton::Field<Positioning::positions> positions;
};

}  // namespace xog::services::positioning::skeleton
