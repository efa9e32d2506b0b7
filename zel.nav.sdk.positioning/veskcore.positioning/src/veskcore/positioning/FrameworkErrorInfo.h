// Error category 1: failures raised by threads, locks and the monitor.
#pragma once

#include "veskcore/positioning/CategoryErrorInfo.h"

namespace veskcore {

class FrameworkErrorInfo final : public CategoryErrorInfo<FrameworkErrorInfo, 1> {
public:
    using CategoryErrorInfo::CategoryErrorInfo;
};

}  // namespace veskcore
