// IniFile: reads ini-style text into a map from "section.key" to value text, with typed lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace zel::common::utils {

class IniFile {
public:
    // Remembers the path and parses the file; a file that cannot be opened gives no entries.
    void load(const std::string& path);

    // Replaces the entries with those read from the stream; the first occurrence of a key wins.
    void parse(std::istream& in);

    // Copies the value and returns true when the key is present; leaves value alone otherwise.
    bool getString(const std::string& key, std::string& value) const;

    // The value converted with strtol in base 10 (no check of the text: "12abc" gives 12, "abc"
    // gives 0); false only when the key is absent.
    bool getInt(const std::string& key, std::int32_t& value) const;

    // The value read as a floating number; false when the key is absent or the text does not
    // start with a number (the output is then 0). An empty value gives true and 0.
    bool getDouble(const std::string& key, double& value) const;

    // The number of entries.
    std::size_t size() const { return m_Entries.size(); }

private:
    std::map<std::string, std::string> m_Entries;
    std::string m_Path;
};

}  // namespace zel::common::utils
