/*
 * Matches keys against a pattern cut at '*' into literal pieces. The constructor leaves at least
 * one piece, so matches can take the first as a fixed prefix. matchFrom then places the others by
 * recursion, moving to a later occurrence when an earlier one leads nowhere.
 */
#include "zel/common/config/ConfigPattern.h"

namespace zel::common::config {

namespace {
constexpr char kWildcard = '*';
}

ConfigPattern::ConfigPattern(const std::string& key)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t star = key.find(kWildcard, start);
        if (star == std::string::npos) {
            m_pieces.push_back(key.substr(start));
            break;
        }
        m_pieces.push_back(key.substr(start, star - start));
        start = star + 1;
    }
}

bool ConfigPattern::matches(const std::string& key) const
{
    const std::string& first = m_pieces.front();
    if (key.compare(0, first.size(), first) != 0) {
        return false;
    }
    return matchFrom(key, 1, first.size());
}

bool ConfigPattern::matchFrom(const std::string& key, std::size_t piece, std::size_t pos) const
{
    if (piece == m_pieces.size()) {
        // An empty last piece means the pattern ended in '*' or was empty, so leftover text is
        // accepted.
        return pos == key.size() || m_pieces.back().empty();
    }
    const std::string& text = m_pieces[piece];
    // Adjacent stars or a final one give an empty piece, which consumes nothing.
    if (text.empty()) {
        return matchFrom(key, piece + 1, pos);
    }
    for (std::size_t at = key.find(text, pos); at != std::string::npos; at = key.find(text, at + text.size())) {
        if (matchFrom(key, piece + 1, at + text.size())) {
            return true;
        }
    }
    return false;
}

std::string ConfigPattern::text() const
{
    std::string joined;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        if (i > 0) {
            joined += kWildcard;
        }
        joined += m_pieces[i];
    }
    return joined;
}

}  // namespace zel::common::config
