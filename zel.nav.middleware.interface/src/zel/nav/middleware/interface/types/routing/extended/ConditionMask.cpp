// Text form of a condition mask.
#include "zel/nav/middleware/interface/types/routing/extended/ConditionMask.h"

#include <ostream>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

std::ostream& operator<<(std::ostream& os, const ConditionMask& mask) {
    for (unsigned bit = ConditionMask::kBits; bit-- > 0;) {
        os << (mask.test(bit) ? '1' : '0');
    }
    return os;
}

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
