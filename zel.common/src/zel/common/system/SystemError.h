// Texts and exceptions for failed POSIX calls of the system layer.
#pragma once

#include <string>

namespace zel::common::system {

/// prefix + strerror(error) + "!": the text of a failed lock call.
std::string lockErrorText(const char* prefix, int error);

/// Prints the lock error text to standard output (no line end) and throws it as SystemException.
[[noreturn]] void throwLockError(const char* prefix, int error);

/// Throws SystemException "<call> failed: <strerror(error)>".
[[noreturn]] void throwCallError(const char* call, int error);

}  // namespace zel::common::system
