// The entry of the POS process.
#include "process/PosProcess.h"
#include "process/ProcessSignals.h"

namespace {

/// Blocks the process signals and ignores SIGPIPE before any initialiser runs, the libraries'
/// included: a thread that one of them starts inherits the mask, so a signal that comes this early
/// waits for the signal thread instead of ending the process with its default action.
__attribute__((section(".preinit_array"), used)) void (*const takeSignalsFirst)(int, char**, char**) =
    pos_process::takeSignalsAtExec;

}  // namespace

int main(int argc, char** argv)
{
    // Again, with a failure reported: blocked once more, as early as main allows.
    pos_process::blockProcessSignals();
    pos_process::ignoreBrokenPipes();
    return pos_process::runPos(argc, argv);
}
