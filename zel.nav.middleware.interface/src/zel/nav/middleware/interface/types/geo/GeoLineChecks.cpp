// Argument errors of the line operations.
#include "zel/nav/middleware/interface/types/geo/GeoLineChecks.h"

#include "zel/common/errors/InvalidArgumentException.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo {

namespace {
// Raises the exception for bad line arguments: throwNoLine hands its fixed text to
// throwInvalidArgument, the one place here that throws, so control never returns to the caller
// from either.
constexpr char kNoLineMessage[] = "There's no Line to analyse yet.";
}  // namespace

void throwInvalidArgument(const char* message) {
    throw zel::common::errors::InvalidArgumentException(message);
}

void throwNoLine() { throwInvalidArgument(kNoLineMessage); }

}  // namespace geo
}}}}}  // namespace zel::nav::middleware::interface::types
