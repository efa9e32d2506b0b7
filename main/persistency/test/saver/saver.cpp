// Helper of the crash test: saves runtime image after runtime image through the controlled save,
// reporting each generation saved on descriptor 3 (the first report is the one found at start),
// until it is killed.
#include "RuntimeImages.h"

#include "persistency/Persistency.h"

#include "ara/log/logging.h"

#include <algorithm>
#include <cstdlib>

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

}  // namespace

int main(int argc, char** argv)
{
    using namespace persistency_crash;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ara::log::InitLogging("SAVR", "crash test saver", ara::log::LogLevel::kOff, ara::log::LogMode::kConsole, "");
    Persistency persistency(kStorageName, ara::log::CreateLogger("DBAC", "Persistency access"));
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
