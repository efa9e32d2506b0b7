// Error category 2: failures raised by the file port and the timer.
#pragma once

#include "veskcore/positioning/CategoryErrorInfo.h"

namespace veskcore {

class PortingErrorInfo final : public CategoryErrorInfo<PortingErrorInfo, 2> {
public:
    using CategoryErrorInfo::CategoryErrorInfo;
};

}  // namespace veskcore
