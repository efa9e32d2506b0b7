// Optional value of the service data types: std::optional whose value() throws the binding's error.
#pragma once

#include <optional>
#include <utility>

namespace zu::com {

/// Raised when the value of an absent optional member is read.
class bad_optional_access : public std::bad_optional_access {
public:
    const char* what() const noexcept override { return "bad optional access"; }
};

template <typename T>
class optional : public std::optional<T> {
public:
    using std::optional<T>::optional;
    using std::optional<T>::operator=;

    optional() = default;
    optional(const std::optional<T>& other) : std::optional<T>(other) {}
    optional(std::optional<T>&& other) : std::optional<T>(std::move(other)) {}

    T& value() &
    {
        check();
        return **this;
    }
    const T& value() const&
    {
        check();
        return **this;
    }
    T&& value() &&
    {
        check();
        return std::move(**this);
    }
    const T&& value() const&&
    {
        check();
        return std::move(**this);
    }

private:
    void check() const
    {
        if (!this->has_value()) {
            throw bad_optional_access();
        }
    }
};

}  // namespace zu::com
