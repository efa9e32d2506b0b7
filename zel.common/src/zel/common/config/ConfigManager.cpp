/*
 * Turns "key = value" lines into an ordered list of patterns and answers thread lookups from it.
 * The typed getters build keys from the thread name plus a suffix, let find or findFirst fetch the
 * text, and convert it to a number, word or policy index. Entries are tried in the order parse
 * appended them, so an earlier wildcard line beats a later exact one. The entries carry no lock,
 * so a parse must have finished before other threads look anything up.
 */
#include "zel/common/config/ConfigManager.h"

#include <cctype>
#include <limits>
#include <sstream>

#include "zel/common/config/BuiltinConfig.h"
#include "zel/common/system/OnceInit.h"

namespace zel::common::config {

namespace {
const char* const kTrimmed = " \t\r";
const char* const kDumpHeader = "== zel::common::config::ConfigManager ==";
const char* const kDumpSource = "cfgfile: ";
const char* const kDumpEmpty = "... is empty";

const char* const kStackSizeSuffix = ".stacksize";
const char* const kExitTimeSuffix = ".exittime";
const char* const kWarnTimeSuffix = ".warntime";
const char* const kCpuAffinitySuffix = ".cpuaffinity";
const char* const kPartitionSuffix = ".partition";
const char* const kPrioritySuffix = ".priority";
const char* const kSchedSuffix = ".sched";
const char* const kDefaultPriorityKey = "defaultpriority";
const char* const kDefaultSchedKey = "defaultsched";

struct SchedName {
    const char* name;
    std::int32_t index;
};
// Names are compared whole and case-sensitively, so "fifo" matches no row.
constexpr SchedName kSchedNames[] = {
    {"FIFO", ConfigManager::kSchedFifo},
    {"RR", ConfigManager::kSchedRr},
    {"NORMAL", ConfigManager::kSchedNormal},
};

ConfigManager* g_instance = nullptr;  // lives until the process ends
system::OnceInit g_once;

ConfigManager* createInstance()
{
    auto* manager = new ConfigManager();
    std::istringstream text(kBuiltinConfigText);
    // Parsing comes before the return, so the pointer handed back refers to a filled table.
    manager->parse(text);
    return manager;
}

std::string trim(const std::string& text)
{
    const std::size_t last = text.find_last_not_of(kTrimmed);
    // A text of blanks alone has no last character to keep; past this check find_first_not_of must
    // succeed too.
    if (last == std::string::npos) {
        return std::string();
    }
    const std::size_t first = text.find_first_not_of(kTrimmed);
    return text.substr(first, last - first + 1);
}

std::string firstWord(const std::string& value)
{
    // Extraction skips leading whitespace and stops at the next, so "rt extra" gives "rt" and an
    // empty value gives an empty word.
    std::istringstream in(value);
    std::string word;
    in >> word;
    return word;
}

/// The leading decimal number of text after blanks, with an optional '-' when signed is allowed;
/// 0 without digits; saturates at the type's limits.
std::int64_t leadingNumber(const std::string& text, bool allowSign, std::int64_t min, std::int64_t max)
{
    std::size_t pos = 0;
    // The cast matters because isspace and isdigit are undefined for negative char values.
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    // When signs are not allowed, the '-' of "-3" stops the digit loop at once and the result is
    // 0.
    if (allowSign && pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = value * 10 + (text[pos] - '0');
        // The cap is max + 1 rather than max so that a negated value can still reach the signed
        // minimum: for 32 bits, 2147483648 becomes -2147483648. For "99999999999" read as
        // unsigned, the value is cut to 4294967296 at the tenth digit and again at the eleventh,
        // and the return clamps it to 4294967295.
        if (value > max + 1) {
            value = max + 1;  // keeps the loop from overflowing
        }
    }
    value = negative ? -value : value;
    return value < min ? min : (value > max ? max : value);
}
}  // namespace

ConfigManager* ConfigManager::getInstance()
{
    g_once.init(g_instance, &createInstance);
    return g_instance;
}

void ConfigManager::parse(std::istream& in)
{
    std::string line;
    while (std::getline(in, line)) {
        // Only the first '=' splits, so "a = b=c" has the value "b=c". There is no comment syntax:
        // a '#' line is skipped only when it holds no '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // An empty key, as in "= 5", becomes a pattern that matches every key and so hides all
        // entries after it.
        m_entries.push_back(Entry{ConfigPattern(trim(line.substr(0, equals))), trim(line.substr(equals + 1))});
    }
}

// On a miss value stays untouched, which the getters rely on to leave their outputs alone.
bool ConfigManager::find(const std::string& key, std::string& value) const
{
    for (const Entry& entry : m_entries) {
        if (entry.pattern.matches(key)) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// The order of keys outranks the order of entries, because the whole table is searched for one key
// before the next is tried. "Worker.priority.fast" therefore wins for mode "fast" even when
// "Worker.priority" stands above it.
bool ConfigManager::findFirst(const std::vector<std::string>& keys, std::string& value) const
{
    for (const std::string& key : keys) {
        if (find(key, value)) {
            return true;
        }
    }
    return false;
}

bool ConfigManager::getUnsigned(const std::string& key, std::uint32_t& out) const
{
    std::string value;
    if (!find(key, value)) {
        return false;
    }
    out = static_cast<std::uint32_t>(leadingNumber(value, false, 0, std::numeric_limits<std::uint32_t>::max()));
    return true;
}

bool ConfigManager::getStackSize(const std::string& name, std::uint32_t& size) const
{
    return getUnsigned(name + kStackSizeSuffix, size);
}

std::uint32_t ConfigManager::getExitTime(const std::string& name) const
{
    std::uint32_t time = 0;
    // The result can be dropped because a miss leaves the preset 0; callers cannot tell a missing
    // key from a configured 0.
    getUnsigned(name + kExitTimeSuffix, time);
    return time;
}

std::uint32_t ConfigManager::getWarnTime(const std::string& name) const
{
    std::uint32_t time = 0;
    getUnsigned(name + kWarnTimeSuffix, time);
    return time;
}

bool ConfigManager::getCpuAffinity(const std::string& name, std::uint32_t& mask) const
{
    // Cleared first so that a miss yields an empty mask, unlike getStackSize, which keeps the
    // caller's value.
    mask = 0;
    return getUnsigned(name + kCpuAffinitySuffix, mask);
}

bool ConfigManager::getPartition(const std::string& name, const std::string& mode, std::string& partition) const
{
    const std::string base = name + kPartitionSuffix;
    std::string value;
    // An empty mode asks for "name.partition." with its trailing dot. A plain "name.partition"
    // entry does not match that and is found by the second key, while "name.partition.*" matches
    // the first.
    if (!findFirst({base + "." + mode, base}, value)) {
        return false;
    }
    partition = firstWord(value);
    return true;
}

bool ConfigManager::getPriority(const std::string& name, std::int32_t& priority) const
{
    return findPriority({name + kPrioritySuffix, kDefaultPriorityKey}, priority);
}

bool ConfigManager::getPriority(const std::string& name, const std::string& mode, std::int32_t& priority) const
{
    const std::string base = name + kPrioritySuffix;
    return findPriority({base + "." + mode, base, kDefaultPriorityKey}, priority);
}

bool ConfigManager::findPriority(const std::vector<std::string>& keys, std::int32_t& priority) const
{
    std::string value;
    if (!findFirst(keys, value)) {
        return false;
    }
    priority = static_cast<std::int32_t>(leadingNumber(value, true, std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
    return true;
}

bool ConfigManager::getSchedPolicy(const std::string& name, const std::string& mode, std::int32_t& policyIndex) const
{
    const std::string base = name + kSchedSuffix;
    std::string value;
    const bool found = findFirst({base + "." + mode, base, kDefaultSchedKey}, value);
    const std::string word = found ? firstWord(value) : std::string();
    // Stays in place for a missing key, an empty value or an unknown word; only the returned flag
    // separates the first case from the others.
    policyIndex = kSchedUnset;
    for (const SchedName& sched : kSchedNames) {
        if (word == sched.name) {
            policyIndex = sched.index;
        }
    }
    return found;
}

void ConfigManager::dump(std::ostream& out) const
{
    out << kDumpHeader << std::endl;
    out << kDumpSource << m_cfgFile << std::endl;
    if (m_entries.empty()) {
        out << kDumpEmpty << std::endl;
        return;
    }
    // Table order is also match precedence, so of two printed patterns that fit a key, the upper
    // one applies.
    for (const Entry& entry : m_entries) {
        out << entry.pattern.text() << " = " << entry.value << std::endl;
    }
}

}  // namespace zel::common::config
