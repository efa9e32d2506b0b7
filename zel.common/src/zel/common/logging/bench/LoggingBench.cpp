// Cost of a statement below the threshold and throughput of enabled statements into a log file.
#include "zel/common/logging/FileBasedLogBackEnd.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/logging/LoggingManager.h"
#include "zel/common/logging/PatternLogLayout.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zel::common::logging {
namespace {

void DisabledStatement(benchmark::State& state)
{
    auto writer = std::make_shared<LogWriter>("bench.disabled");
    auto file = std::make_shared<FileBasedLogBackEnd>("/dev/null", 0);
    writer->addBackEnd(file, LogLevel::Warn);
    const Logger logger(writer);
    int value = 0;
    for (auto _ : state) {
        ZEL_LOG(logger, LogLevel::Info, "value " << value);
        benchmark::DoNotOptimize(value);
        ++value;
    }
}
BENCHMARK(DisabledStatement);

/// The same statement written without the macro: the statement object is built and tested.
void DisabledScopedStatement(benchmark::State& state)
{
    auto writer = std::make_shared<LogWriter>("bench.disabled");
    writer->addBackEnd(std::make_shared<FileBasedLogBackEnd>("/dev/null", 0), LogLevel::Warn);
    const Logger logger(writer);
    int value = 0;
    for (auto _ : state) {
        ScopedLogger statement = logger.log(LogLevel::Info);
        if (std::ostream* out = statement.getStream()) {
            *out << "value " << value;
        }
        benchmark::DoNotOptimize(value);
        ++value;
    }
}
BENCHMARK(DisabledScopedStatement);

/// Info statements of the default line layout into a file; argument: the maximum file size
/// (0: no limit, otherwise the default 1536 KiB, which also seeks to the end on every write).
void EnabledStatementIntoFile(benchmark::State& state)
{
    const std::string name = "zel_logging_bench_" + std::to_string(::getpid()) + ".log";
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    auto writer = std::make_shared<LogWriter>("sdk.pos.vp.pl");
    auto file = std::make_shared<FileBasedLogBackEnd>(path, state.range(0));
    file->setLayout(std::make_shared<PatternLogLayout>());
    writer->addBackEnd(file, LogLevel::All);
    const Logger logger(writer);
    int value = 0;
    for (auto _ : state) {
        ZEL_LOG(logger, LogLevel::Info, "position " << value << " accepted" << '\n');
        ++value;
    }
    state.SetItemsProcessed(state.iterations());
    file->close();
    std::remove(path.c_str());
    std::remove(FileBasedLogBackEnd::rotatedFileName(path).c_str());
    LoggingManager::destroyInstance();
}
BENCHMARK(EnabledStatementIntoFile)->Arg(0)->Arg(1572864);

}  // namespace
}  // namespace zel::common::logging
