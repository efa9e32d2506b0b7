// Text form of a GlobalLinkId.
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

#include "zel/nav/middleware/interface/types/idtypes/string/StringSerializer.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

std::ostream& operator<<(std::ostream& out, const GlobalLinkId& id) {
    return idtypes::string::writeGlobalId(out, id);
}

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
