// Starts a program the way a supervisor starts pos: with the process signals blocked and SIGPIPE
// ignored, both kept across the exec, so that a SIGTERM that comes while the program's loader still
// works waits for its signal thread instead of ending it. "pos-start PROGRAM [ARGUMENT...]"; the
// program takes this process's place (its id, its exit code).
//
// Its own start is kept as short as it can be: linked statically (no loader runs before it) and, on
// x86-64, entered at posStartEntry, whose first instruction blocks the process signals before the
// C library's start code runs. What is left is the kernel's own exec and the first page fault:
// only a parent that spawns it with the signals blocked closes that.
#include "process/ProcessSignals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
/// The signal set that posStartEntry blocks, constant-initialised: it is read before any
/// initialiser runs.
extern "C" const std::uint64_t posStartEntryMask = pos_process::processSignalBits();

// The process's entry: rt_sigprocmask(SIG_BLOCK, &posStartEntryMask, nullptr, 8), then the C
// library's entry _start with the stack and the registers the kernel gave (rdx, the loader's
// exit function, kept in r12, which _start does not read).
__asm__(
    ".text\n"
    ".globl posStartEntry\n"
    ".type posStartEntry, @function\n"
    "posStartEntry:\n"
    "    movq %rdx, %r12\n"
    "    movl $14, %eax\n"  // rt_sigprocmask
    "    xorl %edi, %edi\n"  // SIG_BLOCK
    "    leaq posStartEntryMask(%rip), %rsi\n"
    "    xorl %edx, %edx\n"
    "    movl $8, %r10d\n"
    "    syscall\n"
    "    movq %r12, %rdx\n"
    "    jmp _start\n"
    ".size posStartEntry, . - posStartEntry\n");
#endif

namespace {

/// The signals are taken before this tool's own initialisers run (again, on x86-64), and SIGPIPE
/// ignored.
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
