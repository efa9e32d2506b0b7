// The application's skeleton of the Positioning service; it adds nothing to the generated one.
#pragma once

#include "xog/services/positioning/skeleton/PositioningSkeleton.h"

namespace posService {

class posServiceSkelImpl : public xog::services::positioning::skeleton::PositioningSkeleton {
public:
    using PositioningSkeleton::PositioningSkeleton;
};

}  // namespace posService
