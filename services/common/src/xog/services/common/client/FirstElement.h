// The pick of the clients that hand on one element per sample: a copy of element 0.
#pragma once

#include <vector>

namespace xog::services::common {

template <typename Element> Element firstElement(const std::vector<Element>& sample)
{
    return sample.front();
}

}  // namespace xog::services::common
