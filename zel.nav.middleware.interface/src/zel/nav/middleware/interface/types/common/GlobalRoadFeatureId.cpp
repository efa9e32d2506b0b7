// Text form of a GlobalRoadFeatureId.
#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"

#include "zel/nav/middleware/interface/types/idtypes/string/StringSerializer.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace common {

// Passes the identifier to the shared writer for global identifiers and returns the stream that
// writer gives back, so the text layout is decided there.
std::ostream& operator<<(std::ostream& out, const GlobalRoadFeatureId& id) {
    return idtypes::string::writeGlobalId(out, id);
}

}  // namespace common
}}}}}  // namespace zel::nav::middleware::interface::types
