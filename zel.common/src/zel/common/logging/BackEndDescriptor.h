// The parts of a back-end descriptor such as "stdout", "file=/tmp/x.log" or "async=klog".
#pragma once

#include <string>

namespace zel::common::logging {

struct BackEndDescriptor {
    static constexpr const char* kStdout = "stdout";
    static constexpr const char* kStderr = "stderr";
    static constexpr const char* kAra = "ara";
    static constexpr const char* kKlog = "klog";
    static constexpr const char* kFileKind = "file";
    static constexpr const char* kChannelKind = "logchannel";
    static constexpr const char* kAsyncKind = "async";

    /// Splits at every "="; a kind exists with at least two pieces.
    explicit BackEndDescriptor(const std::string& descriptor);

    bool hasKind = false;
    std::string kind;           ///< the first piece
    std::string argument;       ///< the second piece only (for the built-in kinds)
    std::string fullArgument;   ///< every piece after the first, joined with "=" (for factories)
};

}  // namespace zel::common::logging
