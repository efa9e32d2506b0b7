// Parsing of ini-style text and the typed lookups of IniFile.
#include "zel/common/utils/IniFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "zel/common/utils/Blanks.h"

namespace zel::common::utils {

namespace {

// Reads text line by line into a map, carrying the current section forward as a prefix for the
// names that follow. The typed lookups convert the stored text at each call, so parsing never
// rejects a value for its type.
constexpr char kCommentMark = '#';
constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr char kAssignment = '=';
constexpr char kSectionSeparator = '.';

// Takes a section header at the start of the line into section; the line is kept as it is.
void readSectionHeader(const std::string& line, std::string& section) {
    // The caller has already skipped empty lines, so there is a first character.
    if (line[0] != kSectionOpen) {
        return;
    }
    const std::size_t close = line.find(kSectionClose, 1);
    if (close == std::string::npos) {
        return;
    }
    // "[ net ]" gives "net", and "[]" goes back to names without a prefix.
    section = line.substr(1, close - 1);
    removeBlanks(section);
}

}  // namespace

void IniFile::load(const std::string& path) {
    m_Path = path;
    std::ifstream in(path);
    // A stream that failed to open is not good, so parse clears the old entries and reads nothing.
    parse(in);
}

void IniFile::parse(std::istream& in) {
    m_Entries.clear();
    std::string section;
    std::string line;
    // Tested before the read, so a last line without a line end is still handled; the empty read
    // after a final line end is skipped below.
    while (in.good()) {
        std::getline(in, line);
        trimLeft(line);
        // The mark counts anywhere in the line, so "a=b#c" stores "b".
        const std::size_t comment = line.find(kCommentMark);
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        if (line.empty()) {
            continue;
        }
        readSectionHeader(line, section);

        const std::size_t p = line.find(kAssignment);
        // Needs text on both sides of the sign. "a=" is skipped, but "a= " passes and is stored
        // with an empty value.
        if (p == std::string::npos || p == 0 || p == line.size() - 1) {
            continue;
        }
        std::string name = line.substr(0, p);
        // Blanks inside the name go too: "my key" becomes "mykey".
        removeBlanks(name);
        std::string value = line.substr(p + 1);
        trimLeft(value);
        trimRight(value);
        const std::string key = section.empty() ? name : section + kSectionSeparator + name;
        // emplace leaves an existing key alone.
        m_Entries.emplace(key, value);
    }
}

bool IniFile::getString(const std::string& key, std::string& value) const {
    const auto it = m_Entries.find(key);
    if (it == m_Entries.end()) {
        return false;
    }
    value = it->second;
    return true;
}

bool IniFile::getInt(const std::string& key, std::int32_t& value) const {
    const auto it = m_Entries.find(key);
    if (it == m_Entries.end()) {
        return false;
    }
    value = static_cast<std::int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
    return true;
}

bool IniFile::getDouble(const std::string& key, double& value) const {
    const auto it = m_Entries.find(key);
    if (it == m_Entries.end()) {
        return false;
    }
    std::istringstream in(it->second);
    value = 0.0;  // an empty text extracts nothing
    in >> value;
    // Reading "12" stops at the end of the text and "12abc" before the 'a'; both pass. "abc" sets
    // only the fail state, while an empty text also sets eof and so passes.
    return in.good() || in.eof();
}

}  // namespace zel::common::utils
