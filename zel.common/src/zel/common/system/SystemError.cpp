/*
 * Builds the messages for failed POSIX calls from an error number and throws them as
 * SystemException. Lock failures also go to standard output before the throw.
 */
#include "zel/common/system/SystemError.h"

#include <cstdio>
#include <cstring>

#include "zel/common/errors/SystemException.h"

namespace zel::common::system {

std::string lockErrorText(const char* prefix, int error)
{
    return std::string(prefix) + std::strerror(error) + "!";
}

void throwLockError(const char* prefix, int error)
{
    const std::string text = lockErrorText(prefix, error);
    std::fputs(text.c_str(), stdout);
    throw errors::SystemException(text);
}

void throwCallError(const char* call, int error)
{
    throw errors::SystemException(std::string(call) + " failed: " + std::strerror(error));
}

}  // namespace zel::common::system
