// Fuzz target: a logging configuration text read as the logging manager reads it: the flags, the
// heart-beat duration, the file sizes and the logger descriptors with their back ends and levels.
// A level name read back gives its level; the heart-beat duration written in milliseconds reads
// back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "zel/common/logging/BackEndDescriptor.h"
#include "zel/common/logging/DurationText.h"
#include "zel/common/logging/IniFileBasedLogManagerConfiguration.h"
#include "zel/common/logging/LogLevel.h"
#include "zel/common/logging/SplitString.h"

namespace {

using namespace zel::common::logging;

constexpr std::size_t kMaxNames = 32;
constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
/// Largest size getMaxFileSize gives: a larger configured size is capped.
constexpr std::uint64_t kLargestFileSize = 102400000;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

/// The pieces of a descriptor as configureLogWriter takes them: back end, level, back end, ...
void readDescriptor(IniFileBasedLogManagerConfiguration& configuration, const std::string& descriptor)
{
    bool backEndNext = true;
    for (const std::string& piece : splitString(descriptor, ' ')) {
        if (piece.empty()) {
            continue;
        }
        if (backEndNext) {
            const BackEndDescriptor parts(piece);
            check(!parts.hasKind || piece.compare(0, parts.kind.size(), parts.kind) == 0);
            check(configuration.getMaxFileSize(parts.hasKind ? parts.argument : piece) <= kLargestFileSize);
        } else {
            std::istringstream in(piece);
            LogLevel level = LogLevel::All;
            in >> level;
            check(isDefinedLevel(level));
            std::istringstream again(logLevelName(level));
            LogLevel reread = LogLevel::All;
            again >> reread;
            check(reread == level);
        }
        backEndNext = !backEndNext;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFileBasedLogManagerConfiguration configuration(text);
    configuration.printHeartBeat();
    configuration.printTimeStamp();
    configuration.useBurstFilter();
    configuration.getPattern("stdout");

    const std::int64_t heartBeatMs = configuration.getHeartBeatDuration().getCount();
    if (heartBeatMs > -kExactInDouble && heartBeatMs < kExactInDouble) {
        std::ostringstream written;
        written << heartBeatMs << " ms";
        std::istringstream in(written.str());
        check(readDurationMs(in) == heartBeatMs);
    }
    std::ostringstream compound;
    compound << configuration.getHeartBeatDuration();
    check(!compound.str().empty());

    // Every word of the text may name a logger.
    std::istringstream words(text);
    std::string word;
    for (std::size_t n = 0; n < kMaxNames && words >> word; ++n) {
        const std::string name = word.substr(0, word.find('='));
        readDescriptor(configuration, configuration.getLoggerSpec(name));
    }
    readDescriptor(configuration, configuration.getLoggerSpec("DefaultLogger"));
    return 0;
}
