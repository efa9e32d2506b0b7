// Line sink of the pose-graph stream logger: receives each finished line with its origin.
#pragma once

#include <cstdint>
#include <string>

namespace ZAV::util {

class ILoggerOut {
public:
    virtual ~ILoggerOut() = default;
    /// One finished line at a platform log level (2 error, 3 warning, 4 info) from file and line.
    virtual void write(const std::string& text, std::int32_t level, const std::string& file, std::int32_t line) = 0;
};

}  // namespace ZAV::util
