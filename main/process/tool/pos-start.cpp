// Starts a program the way a supervisor starts pos: with the process signals blocked and SIGPIPE
// ignored, both kept across the exec, so that a SIGTERM that comes while the program's loader still
// works waits for its signal thread instead of ending it. "pos-start PROGRAM [ARGUMENT...]"; the
// program takes this process's place (its id, its exit code).
#include "process/ProcessSignals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/// The signals are taken before this tool's own initialisers run, to keep its window short too.
__attribute__((section(".preinit_array"), used)) void (*const takeSignalsFirst)(int, char**, char**) =
    pos_process::takeSignalsAtExec;

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pos-start PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    pos_process::blockProcessSignals();
    pos_process::ignoreBrokenPipes();
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "pos-start: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
