// A graph element as the text form sees it: a fixed count of numbers after its tag and ids.
#pragma once

namespace goc::graph {

class Element {
public:
    virtual ~Element() = default;
    // How many numbers follow the ids on the element's line.
    virtual int dataCount() const = 0;
    // values holds dataCount() numbers.
    virtual void readData(const double* values) = 0;
    virtual void writeData(double* values) const = 0;
};

}  // namespace goc::graph
