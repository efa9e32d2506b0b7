// Stack-frame records and the printing of captured stack traces.
#pragma once

#include <cstdint>
#include <list>
#include <ostream>
#include <string>

namespace zel::common::errors {

/// One frame of a captured stack trace.
struct StackFrame {
    const void* address = nullptr;
    std::string function;
    std::int32_t line = 0;
    std::string file;
    std::string module;
};

using StackFrameList = std::list<StackFrame>;

/// Fills frames with the calling thread's frames. This build captures none; always true.
bool captureStackTrace(StackFrameList& frames);

/// Writes each frame as an 8-digit hexadecimal address, in long form followed by
/// " in <function> at <file>:<line> ( <module> )"; one frame per line; flushes.
void printStackTrace(const StackFrameList& frames, std::ostream& out, bool addressesOnly);

/// Prints the frames in long form to standard error, flushes it and aborts.
[[noreturn]] void fatalExitWithStackTrace(const StackFrameList& frames);

}  // namespace zel::common::errors
