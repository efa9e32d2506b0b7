/*
 * Formats lists of stack frames as text, and can end the process after doing so. The capture step
 * leaves its list untouched, so a print shows just the frames the list already held.
 */
#include "zel/common/errors/StackTrace.h"

#include <cstdlib>
#include <iomanip>
#include <iostream>

namespace zel::common::errors {

bool captureStackTrace(StackFrameList& /*frames*/)
{
    return true;
}

void printStackTrace(const StackFrameList& frames, std::ostream& out, bool addressesOnly)
{
    for (const StackFrame& frame : frames) {
        const auto address = reinterpret_cast<std::uintptr_t>(frame.address);
        // setw lasts for one output while base and fill stick, so both are set again before the
        // line number; 0x1a2b prints as 00001a2b.
        out << std::hex << std::setfill('0') << std::setw(8) << address << std::dec << std::setfill(' ');
        if (addressesOnly) {
            out << "\n";
        } else {
            out << " in " << frame.function << " at " << frame.file << ":" << frame.line << " ( " << frame.module
                << " )" << std::endl;
        }
    }
    out.flush();
}

void fatalExitWithStackTrace(const StackFrameList& frames)
{
    printStackTrace(frames, std::cerr, false);
    std::cerr.flush();
    std::abort();
}

}  // namespace zel::common::errors
