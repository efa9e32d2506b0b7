// Helper of the crash test: saves generation after generation, reporting each one saved on
// descriptor 3 (the first report is the generation found at start), until it is killed.
#include "generation.h"

#include "ara/per/key_value_storage.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void report(std::uint64_t g)
{
    if (::write(ara::per::test::kReportFd, &g, sizeof g) != sizeof g) {
        ::_exit(3);
    }
}

}  // namespace

int main()
{
    using namespace ara::per::test;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ara::per::KeyValueStorage kvs(kCrashStorageName);
    std::uint64_t g = kvs.HasKey(kGenerationKey) ? kvs.GetValue(kGenerationKey).GetUInt64() : 0;
    report(g);
    for (int n = 0; n < 100000; ++n) {
        ++g;
        for (const auto& [key, value] : generationValues(g)) {
            kvs.SetValue(key, value);
        }
        kvs.SyncToStorage();
        report(g);
    }
    return 2;
}
