/*
 * Cuts a descriptor at "=": "file=/tmp/a=b" gives kind "file", argument "/tmp/a" and full argument
 * "/tmp/a=b", while "stdout" leaves hasKind false.
 */
#include "zel/common/logging/BackEndDescriptor.h"

#include "zel/common/logging/SplitString.h"

namespace zel::common::logging {

namespace {
const char kKindSeparator = '=';
}  // namespace

BackEndDescriptor::BackEndDescriptor(const std::string& descriptor)
{
    const std::vector<std::string> pieces = splitString(descriptor, kKindSeparator);
    if (pieces.size() < 2) {
        return;
    }
    hasKind = true;
    kind = pieces[0];
    argument = pieces[1];
    fullArgument = joinStrings(pieces, 1, kKindSeparator);
}

}  // namespace zel::common::logging
