// Common base of the parameter parts that configure a graph constructor.
#pragma once

namespace goc::lib {

class BaseGraphConstructorParams {
public:
    virtual ~BaseGraphConstructorParams() = default;
};

}  // namespace goc::lib
