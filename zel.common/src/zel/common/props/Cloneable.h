// Interface of objects that can make a heap copy of themselves through a base pointer.
#pragma once

namespace zel::common::props {

template <typename T>
class Cloneable {
public:
    virtual ~Cloneable() = default;
    /// A new heap copy of this object; the caller owns it.
    virtual T* clone() const = 0;
};

}  // namespace zel::common::props
