/*
 * Offers the lookups of the process-wide ConfigManager to callers that work with C strings and
 * output pointers. The bool results become 0 or -1, and outputs stay untouched when -1 is
 * returned. Names and modes are converted to std::string, so they must not be null.
 */
#include "zel/common/config/ThreadSettings.h"

#include <cstring>
#include <string>

#include "zel/common/config/ConfigManager.h"
#include "zel/common/system/posix/POSIXSched.h"

namespace zel::common::config {

namespace {
constexpr std::int32_t kNotFound = -1;
}

std::int32_t getThreadCpuAffinity(const char* name, cpu_set_t* out)
{
    std::uint32_t mask = 0;
    ConfigManager::getInstance()->getCpuAffinity(name, mask);
    // A missing key and a configured 0 both end here, so the lookup's own result is not needed.
    if (mask == 0) {
        return kNotFound;
    }
    system::posix::maskToCpuSet(mask, *out);
    return 0;
}

std::int32_t getThreadPartition(const char* name, const char* mode, char* dest, std::int32_t length)
{
    std::string partition;
    if (!ConfigManager::getInstance()->getPartition(name, mode, partition)) {
        return kNotFound;
    }
    if (length > 0) {
        const std::size_t room = static_cast<std::size_t>(length);
        std::strncpy(dest, partition.c_str(), room);
        // strncpy writes no terminator when the text fills the room.
        dest[room - 1] = '\0';
    }
    const auto size = static_cast<std::int32_t>(partition.size());
    // "base" in a 3-byte buffer becomes "ba" and returns 5, the length that would hold it with its
    // terminator.
    return size < length ? 0 : size + 1;
}

std::int32_t getThreadPriority(const char* name, std::int32_t* out)
{
    return ConfigManager::getInstance()->getPriority(name, *out) ? 0 : kNotFound;
}

std::int32_t getThreadPriorityForMode(const char* name, const char* mode, std::int32_t* out)
{
    return ConfigManager::getInstance()->getPriority(name, mode, *out) ? 0 : kNotFound;
}

std::int32_t getThreadSchedPolicy(const char* name, std::int32_t* out)
{
    std::int32_t index = ConfigManager::kSchedUnset;
    if (!ConfigManager::getInstance()->getSchedPolicy(name, "", index)) {
        return kNotFound;
    }
    *out = system::posix::policyFromIndex(index);
    return 0;
}

}  // namespace zel::common::config
