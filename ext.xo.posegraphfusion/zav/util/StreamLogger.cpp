/*
 * Gathers the pieces of a line in one string stream and hands the line to the current sink when
 * std::endl arrives. message() sets the level, threshold and origin that endLine() later reads, so
 * it belongs before the text. A new logger starts with the platform sink.
 */
#include "zav/util/StreamLogger.h"

#include "ara/log/logging.h"

#include <utility>

namespace ZAV::util {

namespace {
constexpr const char* kStreamLoggerContextId = "PGFL";
constexpr const char* kStreamLoggerContextDescription = "ZAV StreamLogger";

ara::log::LogLevel platformLevel(std::int32_t level)
{
    switch (level) {
    case 2:
        return ara::log::LogLevel::kError;
    case 3:
        return ara::log::LogLevel::kWarn;
    default:
        return ara::log::LogLevel::kInfo;
    }
}

// Its constructor already requests the platform logger, during static initialisation.
StreamLogger g_streamLogger;
}  // namespace

StreamLogger::SimpleLogger::SimpleLogger()
    : m_logger(ara::log::CreateLogger(kStreamLoggerContextId, kStreamLoggerContextDescription))
{
}

void StreamLogger::SimpleLogger::write(const std::string& text, std::int32_t level, const std::string& /*file*/,
                                       std::int32_t /*line*/)
{
    m_logger.WithLevel(platformLevel(level)) << text;
}

StreamLogger& StreamLogger::global() { return g_streamLogger; }

StreamLogger::StreamLogger() { installPlatformSink(); }

StreamLogger::~StreamLogger() = default;

StreamLogger& StreamLogger::message(std::int32_t level, std::int32_t threshold, std::string file, std::int32_t line)
{
    m_level = level;
    m_threshold = threshold;
    m_file = std::move(file);
    m_line = line;
    return *this;
}

StreamLogger& StreamLogger::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    // std::endl is a template, so the cast selects the instance whose address can be compared.
    if (manipulator == static_cast<std::ostream& (*)(std::ostream&)>(std::endl)) {
        endLine();
    } else {
        manipulator(m_text);
    }
    return *this;
}

void StreamLogger::installPlatformSink() { installOutput(std::make_unique<SimpleLogger>()); }

void StreamLogger::installOutput(std::unique_ptr<ILoggerOut> sink)
{
    // This destroys the previous owned sink, so m_output must be set anew right after. A sink
    // placed through output() is replaced but not deleted.
    m_ownedOutput = std::move(sink);
    m_output = m_ownedOutput.get();
}

void StreamLogger::endLine()
{
    if (m_output != nullptr && m_verbosity >= m_threshold) {
        m_output->write(m_text.str(), m_level, m_file, m_line);
    }
    // Runs for dropped lines too, or their text would lead the next line. str() empties the text
    // and clear() resets the error state; formatting such as a precision stays set.
    m_text.str(std::string());
    m_text.clear();
}

}  // namespace ZAV::util
