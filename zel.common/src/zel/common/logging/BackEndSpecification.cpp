/*
 * Cuts a specification at "=": "async=file=x" gives kind "async", argument "file" and full
 * argument "file=x"; with fewer than two pieces the constructor assigns nothing.
 */
#include "zel/common/logging/BackEndSpecification.h"

#include "zel/common/logging/SplitString.h"

namespace zel::common::logging {

namespace {
const char kKindSeparator = '=';
}  // namespace

BackEndSpecification::BackEndSpecification(const std::string& specification)
{
    const std::vector<std::string> pieces = splitString(specification, kKindSeparator);
    if (pieces.size() < 2) {
        return;
    }
    hasKind = true;
    kind = pieces[0];
    argument = pieces[1];
    fullArgument = joinStrings(pieces, 1, kKindSeparator);
}

}  // namespace zel::common::logging
