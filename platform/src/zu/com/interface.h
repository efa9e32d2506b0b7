// Common base of the binding's service-side implementation objects.
#pragma once

namespace zu::com {

class Interface {
public:
    Interface() = default;
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;
    virtual ~Interface() = default;
};

}  // namespace zu::com
