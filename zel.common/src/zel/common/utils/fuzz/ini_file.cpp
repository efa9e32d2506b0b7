// Fuzz target: ini text read by IniFile, then looked up with every typed read. The entries of a
// text are those of its lines; parsing the same text twice gives the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "zel/common/utils/IniFile.h"

namespace {

using zel::common::utils::IniFile;

IniFile parsed(const std::string& text) {
    std::istringstream in(text);
    IniFile ini;
    ini.parse(in);
    return ini;
}

// A key reads the same from both parses, and every typed read finds exactly what getString finds.
void lookUp(const IniFile& ini, const IniFile& again, const std::string& key) {
    std::string value;
    std::string valueAgain;
    const bool found = ini.getString(key, value);
    if (found != again.getString(key, valueAgain) || value != valueAgain) {
        std::abort();
    }
    std::int32_t number = 0;
    double real = 0.0;
    if (ini.getInt(key, number) != found || (ini.getDouble(key, real) && !found)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const IniFile ini = parsed(text);
    const IniFile again = parsed(text);
    if (ini.size() != again.size()) {
        std::abort();
    }
    std::istringstream lines(text);
    std::string line;
    std::string section;
    for (int n = 0; n < 64 && std::getline(lines, line); ++n) {
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']');
        if (open != std::string::npos && close != std::string::npos && open < close) {
            section = line.substr(open + 1, close - open - 1);
        }
        std::string name = line.substr(0, line.find('='));
        std::string bare;
        for (const char c : name) {
            if (c != ' ' && c != '\t' && c != '\r') {
                bare += c;
            }
        }
        // the candidate keys of a line: its name part with and without the last section seen
        lookUp(ini, again, bare);
        lookUp(ini, again, section + "." + bare);
    }
    return 0;
}
