// Error category 7: failures raised by the stores, managers and the positioning tool.
#pragma once

#include "veskcore/positioning/CategoryErrorInfo.h"

namespace veskcore {

class PositioningErrorInfo final : public CategoryErrorInfo<PositioningErrorInfo, 7> {
public:
    using CategoryErrorInfo::CategoryErrorInfo;
};

}  // namespace veskcore
