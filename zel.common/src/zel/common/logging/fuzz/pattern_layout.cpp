// Fuzz target: conversion patterns of the logging configuration parsed and used to format an event.
// The input is NUL-separated: the layout's pattern, the selector's default and "app" patterns, the
// message, the logger name, then the level and the time stamp's bytes. Formatting is the same each
// time and pads no field beyond the width cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/common/logging/LogEvent.h"
#include "zel/common/logging/LogFormattingInfo.h"
#include "zel/common/logging/ModulePatternSelector.h"
#include "zel/common/logging/PatternLogLayout.h"

namespace {

using namespace zel::common::logging;

/// Seconds since 1970 of the latest time stamp an event gets here (about the year 10680).
constexpr std::uint64_t kLatestSeconds = std::uint64_t{1} << 38;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::vector<std::string> fields(const std::uint8_t* data, std::size_t size, std::size_t count)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (out.size() + 1 < count) {
        const void* nul = start < size ? std::memchr(data + start, 0, size - start) : nullptr;
        if (nul == nullptr) {
            break;
        }
        const std::size_t end = static_cast<const std::uint8_t*>(nul) - data;
        out.emplace_back(reinterpret_cast<const char*>(data) + start, end - start);
        start = end + 1;
    }
    out.emplace_back(start < size ? reinterpret_cast<const char*>(data) + start : "", start < size ? size - start : 0);
    out.resize(count);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = fields(data, size, 6);
    LogEvent event;
    event.message = parts[3];
    event.loggerName = parts[4];
    event.applicationName = parts[4].size() % 2 == 0 ? "app" : "";
    event.threadName = "worker";
    const std::string& tail = parts[5];
    event.level = static_cast<LogLevel>(tail.empty() ? 3 : static_cast<unsigned char>(tail[0]) % 9);
    // The time stamp comes from the clock, not from outside: any time within some thousand years.
    std::uint64_t raw = 0;
    std::memcpy(&raw, tail.data() + (tail.empty() ? 0 : 1), std::min<std::size_t>(8, tail.empty() ? 0 : tail.size() - 1));
    event.time.seconds = static_cast<std::int64_t>(raw % kLatestSeconds);
    event.time.microseconds = static_cast<std::uint32_t>(raw >> 40) % 1000000;

    std::shared_ptr<const LogPatternSelector> selector;
    if (!parts[1].empty() || !parts[2].empty()) {
        selector = std::make_shared<ModulePatternSelector>(
            std::map<std::string, std::string>{{ModulePatternSelector::kDefaultModule, parts[1]}, {"app", parts[2]}});
    }
    const PatternLogLayout layout(parts[0], selector);
    std::string text;
    layout.format(text, event);
    std::string again;
    layout.format(again, event);
    check(text == again);

    // Every conversion pads to at most the cap; the literal text is at most the patterns' length.
    const std::size_t conversions = parts[0].size() + parts[1].size() + parts[2].size() + 64;
    const std::size_t content = event.message.size() + event.loggerName.size() + 64;
    check(text.size() <= conversions * (LogFormattingInfo::kMaxPatternWidth + content));
    return 0;
}
