// Marker base of classes that are neither copyable nor assignable.
#pragma once

namespace zel::common::props {

class Uncopyable {
protected:
    Uncopyable() = default;
    ~Uncopyable() = default;

public:
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;
};

}  // namespace zel::common::props
