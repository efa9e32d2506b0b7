// Declares a concrete exception kind: a BaseException subclass with its own clone and raise.
#pragma once

#include "zel/common/errors/BaseException.h"

/// Declares class Name, a direct BaseException subclass that adds no data. Use it inside the
/// namespace the kind belongs to.
#define ZEL_DECLARE_EXCEPTION_KIND(Name)                                                          \
    class Name : public ::zel::common::errors::BaseException {                                    \
    public:                                                                                       \
        explicit Name(const std::string& message, const ::zel::common::errors::BaseException* cause = nullptr, \
                      bool suppressStackTrace = false)                                            \
            : ::zel::common::errors::BaseException(message, cause, suppressStackTrace)            \
        {                                                                                         \
        }                                                                                         \
        Name(const Name&) = default;                                                              \
        Name* clone() const override { return new Name(*this); }                                  \
        [[noreturn]] void raise() const override { throw Name(*this); }                           \
    }
