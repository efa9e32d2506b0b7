// Optional value of the service data types: std::optional whose value() throws the binding's error.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

namespace zu::com {

/// Raised when the value of an absent optional member is read.
class bad_optional_access : public std::bad_optional_access {
public:
    const char* what() const noexcept override { return "bad optional access"; }
};

// Only value() is redeclared, hiding the inherited overloads; has_value(), operator* and the
// comparisons stay those of the base. Nothing here is virtual, so value() called through a
// std::optional reference throws the plain standard exception.
template <typename T>
class optional : public std::optional<T> {
public:
    using std::optional<T>::optional;

    optional() = default;
    optional(const optional&) = default;
    optional(optional&&) = default;
    optional& operator=(const optional&) = default;
    optional& operator=(optional&&) = default;

    // Excluding optional itself leaves copies and moves to the defaulted operators. U must both
    // construct and assign T, because the base constructs when empty and assigns when engaged.
    template <typename U = T,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<U>, optional> &&
                                          std::is_constructible_v<T, U> && std::is_assignable_v<T&, U>>>
    optional& operator=(U&& value)
    {
        // Qualified, since an unqualified assignment would call this operator again without end.
        std::optional<T>::operator=(std::forward<U>(value));
        return *this;
    }
    optional& operator=(std::nullopt_t) noexcept
    {
        this->reset();
        return *this;
    }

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
    // Hands out an rvalue reference without resetting: has_value() stays true even after the
    // caller has moved the value away.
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
