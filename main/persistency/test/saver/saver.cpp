// Helper of the crash tests: saves runtime image after runtime image through the controlled save,
// reporting each generation saved on descriptor 3 (the first report is the one found at start),
// until it is killed; or, with "shutdown <step>", saves the next position and image once as a
// shutdown preparation does, killed by the storage at that file step.
#include "RuntimeImages.h"

#include "persistency/Persistency.h"

#include "ara/log/logging.h"
#include "ara/per/testing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void report(std::uint64_t generation)
{
    if (::write(persistency_crash::kReportFd, &generation, sizeof generation) != sizeof generation) {
        ::_exit(3);
    }
}

/// The last position, then the runtime image, each of the generation after the newest stored.
int saveAsShutdown(Persistency& persistency, int killStep)
{
    using namespace persistency_crash;
    std::uint64_t generation = 0;
    if (const auto stored = persistency.controlledReadBinaryData(kPositionKey)) {
        generation = std::max(generation, generationOfPosition(*stored).value_or(0));
    }
    if (const auto stored = persistency.controlledReadBinaryData(kImageKey)) {
        generation = std::max(generation, generationOf(*stored).value_or(0));
    }
    ++generation;
    ara::per::testing::killAtFileStep(killStep);
    const bool saved = persistency.controlledSaveBinaryData(positionOf(generation), kPositionKey) &&
                       persistency.controlledSaveBinaryData(imageOf(generation), kImageKey);
    return saved ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace persistency_crash;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ara::log::InitLogging("SAVR", "crash test saver", ara::log::LogLevel::kOff, ara::log::LogMode::kConsole, "");
    Persistency persistency(kStorageName, ara::log::CreateLogger("DBAC", "Persistency access"));
    if (argc == 3 && std::strcmp(argv[1], kShutdownSave) == 0) {
        return saveAsShutdown(persistency, std::atoi(argv[2]));
    }
    // Generations go on from the highest one reported so far, also when nothing can be read.
    std::uint64_t generation = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
    if (const auto stored = persistency.controlledReadBinaryData(kImageKey)) {
        generation = std::max(generation, generationOf(*stored).value_or(0));
    }
    report(generation);
    for (int n = 0; n < 100000; ++n) {
        ++generation;
        if (!persistency.controlledSaveBinaryData(imageOf(generation), kImageKey)) {
            return 4;
        }
        report(generation);
    }
    return 2;
}
