// A settings key with '*' wildcards, split into its pieces, and its match against a key.
#pragma once

#include <string>
#include <vector>

namespace zel::common::config {

class ConfigPattern {
public:
    /// Splits key at every '*': "a*b" -> {"a", "b"}, "*x" -> {"", "x"}, "a**b" -> {"a", "", "b"}.
    explicit ConfigPattern(const std::string& key);

    /// True when key begins with the first piece, holds the further pieces in order, and either
    /// ends with the last piece or the pattern ends with '*'.
    bool matches(const std::string& key) const;

    const std::vector<std::string>& pieces() const noexcept { return m_pieces; }
    /// The pieces joined by '*' again.
    std::string text() const;

private:
    bool matchFrom(const std::string& key, std::size_t piece, std::size_t pos) const;

    std::vector<std::string> m_pieces;
};

}  // namespace zel::common::config
