// TransformationInfo: the process-wide instance.
#include "china/casm/sm/TransformationInfo.h"

namespace china::casm::sm {

TransformationInfo& TransformationInfo::getInstance()
{
    static TransformationInfo instance;
    return instance;
}

}  // namespace china::casm::sm
