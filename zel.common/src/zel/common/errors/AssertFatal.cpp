#include "zel/common/errors/AssertFatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace zel::common::errors {

namespace {
const char* const kReportHeader = "*** ASSERT_FATAL ***";
}

void fatalExit()
{
    // The report went to standard output; when that is a pipe or a file it would be lost in the
    // abort unless flushed here.
    std::fflush(stdout);
    std::cout.flush();
    std::cerr.flush();
    std::abort();
}

void assertFatal(const FatalSite& site, const char* format, ...)
{
    std::puts(kReportHeader);
    std::printf("In %s:%d: ", site.file, site.line);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    fatalExit();
}

}  // namespace zel::common::errors
