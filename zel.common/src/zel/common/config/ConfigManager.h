// Process-wide table of "key = value" settings with wildcard keys; threads look up their settings here.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "zel/common/config/ConfigPattern.h"

namespace zel::common::config {

class ConfigManager {
public:
    /// Scheduling-policy indexes of getSchedPolicy.
    enum SchedIndex : std::int32_t { kSchedNormal = 0, kSchedFifo = 1, kSchedRr = 2, kSchedUnset = 3 };

    /// The process-wide table, filled from the built-in text on the first call.
    static ConfigManager* getInstance();

    /// An empty table.
    ConfigManager() = default;

    /// Appends one entry per line that holds '='; key and value are trimmed of blanks, tabs and
    /// carriage returns.
    void parse(std::istream& in);

    /// The value of the first entry whose pattern matches key.
    bool find(const std::string& key, std::string& value) const;
    /// When found, the value's leading unsigned decimal number (0 when it has none).
    bool getUnsigned(const std::string& key, std::uint32_t& out) const;

    /// name + ".stacksize"; size is unchanged when not found.
    bool getStackSize(const std::string& name, std::uint32_t& size) const;
    /// name + ".exittime", 0 when not found.
    std::uint32_t getExitTime(const std::string& name) const;
    /// name + ".warntime", 0 when not found.
    std::uint32_t getWarnTime(const std::string& name) const;
    /// mask = 0, then name + ".cpuaffinity".
    bool getCpuAffinity(const std::string& name, std::uint32_t& mask) const;
    /// name.partition.mode, then name.partition; the value's first word.
    bool getPartition(const std::string& name, const std::string& mode, std::string& partition) const;
    /// name.priority, then "defaultpriority"; a signed decimal number.
    bool getPriority(const std::string& name, std::int32_t& priority) const;
    /// name.priority.mode, name.priority, then "defaultpriority".
    bool getPriority(const std::string& name, const std::string& mode, std::int32_t& priority) const;
    /// name.sched.mode, name.sched, then "defaultsched"; the first word mapped to a SchedIndex.
    /// policyIndex is always written; the result tells whether a key was found.
    bool getSchedPolicy(const std::string& name, const std::string& mode, std::int32_t& policyIndex) const;

    /// Prints the header, the configuration source and every entry.
    void dump(std::ostream& out) const;

private:
    struct Entry {
        ConfigPattern pattern;
        std::string value;
    };

    /// The value of the first of keys that is found.
    bool findFirst(const std::vector<std::string>& keys, std::string& value) const;
    /// The signed number of the first of keys that is found.
    bool findPriority(const std::vector<std::string>& keys, std::int32_t& priority) const;

    std::vector<Entry> m_entries;
    std::string m_cfgFile;
};

}  // namespace zel::common::config
