// Root of the library's exception hierarchy: a message, a stack-trace text and a flat cause chain.
#pragma once

#include <exception>
#include <list>
#include <memory>
#include <string>

#include "zel/common/props/Cloneable.h"

namespace zel::common::errors {

class BaseException : public std::exception, public props::Cloneable<BaseException> {
public:
    using CauseRef = std::shared_ptr<BaseException>;
    using CauseList = std::list<CauseRef>;

    /// Text of the stack trace when it was suppressed.
    static const char* const kNoStackTrace;
    /// Header of each cause in the what() text.
    static const char* const kCausedBy;

    /// Keeps a clone of cause (when given) followed by the cause's own causes.
    explicit BaseException(const std::string& message, const BaseException* cause = nullptr,
                           bool suppressStackTrace = false);
    BaseException(const BaseException& other);
    BaseException& operator=(const BaseException&) = delete;
    ~BaseException() override;

    /// Message, stack trace and one "Caused by: " section per cause. Valid until the next call.
    const char* what() const noexcept override;
    /// Throws a copy of this object as its own kind.
    [[noreturn]] virtual void raise() const = 0;

    const std::string& getMessage() const noexcept { return m_message; }
    const std::string& getStackTrace() const noexcept { return m_stackTrace; }
    const CauseList& getCauses() const noexcept { return m_causes; }

protected:
    void clearCauses() noexcept;

private:
    std::string m_message;
    std::string m_stackTrace;
    mutable std::string m_whatText;
    CauseList m_causes;
};

}  // namespace zel::common::errors
