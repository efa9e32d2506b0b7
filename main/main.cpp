// The entry of the POS process.
#include "process/PosProcess.h"
#include "process/ProcessSignals.h"

#include <pthread.h>

namespace {

/// Blocks the process signals before any initialiser runs, the libraries' included: a thread that
/// one of them starts inherits the mask, so a signal that comes this early waits for the signal
/// thread instead of ending the process with its default action. (Before the loader hands over,
/// nothing of the program runs; a signal then still has its default action.)
void blockSignalsBeforeInitialisation(int, char**, char**) noexcept
{
    const sigset_t set = pos_process::processSignals();
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

__attribute__((section(".preinit_array"), used)) void (*blockSignalsFirst)(int, char**, char**) =
    blockSignalsBeforeInitialisation;

}  // namespace

int main(int argc, char** argv)
{
    pos_process::blockProcessSignals();
    return pos_process::runPos(argc, argv);
}
