// Text form of a GlobalIntersectionId.
#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"

#include "zel/nav/middleware/interface/types/idtypes/string/StringSerializer.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

// Streams an intersection id through writeGlobalId, the helper that GlobalLinkId uses too, so a
// change to the text form there reaches both kinds of id.
std::ostream& operator<<(std::ostream& out, const GlobalIntersectionId& id) {
    return idtypes::string::writeGlobalId(out, id);
}

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
