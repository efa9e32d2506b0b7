// The fatal-assertion report: where no exception may escape, print what went wrong and abort.
#pragma once

namespace zel::common::errors {

/// Where a fatal report was raised: the source path as the build names it, and a line.
struct FatalSite {
    const char* file;
    int line;
};

/// Flushes the standard streams and aborts.
[[noreturn]] void fatalExit();

/// Prints "*** ASSERT_FATAL ***", "In <file>:<line>: " and the printf-formatted message with a
/// line end to standard output, then ends the process through fatalExit.
[[noreturn]] void assertFatal(const FatalSite& site, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zel::common::errors

/// Fatal report naming the current source file and line.
#define ASSERT_FATAL(...) \
    ::zel::common::errors::assertFatal(::zel::common::errors::FatalSite{__FILE__, __LINE__}, __VA_ARGS__)

/// Fatal report naming a given site (a FatalSite constant of the caller).
#define ASSERT_FATAL_AT(site, ...) ::zel::common::errors::assertFatal(site, __VA_ARGS__)
