// Identifier of a service instance as the program names it: a text, "*" meaning any instance.
#pragma once

#include <string>
#include <utility>

namespace zu::com::runtime {

class Instance_id {
public:
    /// The text that stands for every instance of a service.
    static constexpr const char* kAny = "*";

    explicit Instance_id(std::string text) : m_text(std::move(text)) {}

    const std::string& to_string() const noexcept { return m_text; }
    bool is_any() const noexcept { return m_text == kAny; }
    /// True when this identifier names `instance` (or any instance).
    bool matches(const std::string& instance) const { return is_any() || m_text == instance; }

    friend bool operator==(const Instance_id& a, const Instance_id& b) { return a.m_text == b.m_text; }

private:
    std::string m_text;
};

}  // namespace zu::com::runtime
