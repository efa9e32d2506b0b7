// The information of one framework error: where it was raised, its category and code, and its cause.
#pragma once

#include <memory>
#include <string>

#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

class ErrorInfo {
public:
    /// The source of an info created without one.
    static constexpr const char* kUnknownSource = "<unknown source>";

    virtual ~ErrorInfo();
    ErrorInfo& operator=(const ErrorInfo&) = delete;

    /// A deep copy: the cause chain is cloned too.
    virtual ErrorInfo* clone() const = 0;
    virtual std::wstring getMessage() const = 0;
    /// Every link's toString and "\n", from this one through its causes, with "\t" between links.
    virtual std::wstring getFullText() const;
    /// The toString of every link, this one first.
    virtual std::unique_ptr<WStringList> getTexts() const;
    virtual Sint32 getCategory() const = 0;
    virtual Sint32 getCode() const = 0;
    virtual Sint32 getNativeCode() const = 0;
    /// The cause, still owned by this object; null when there is none.
    virtual ErrorInfo* getCause() const;
    /// Deletes the old cause and takes ownership of cause.
    virtual void setCause(ErrorInfo* cause);
    virtual Sint32 getLine() const;
    /// The source, each byte widened to one character.
    virtual std::wstring getSource() const;
    /// The message, then " (<source>: <line>)", or " (In function: <source>)" for line 0.
    virtual std::wstring toString() const;

protected:
    /// source null: kUnknownSource. Takes ownership of cause.
    ErrorInfo(const char* source, Sint32 line, ErrorInfo* cause);
    /// Copies source and line and clones the cause.
    ErrorInfo(const ErrorInfo& other);
    /// Copies source and line and replaces the own cause by a clone of other's.
    void assign(const ErrorInfo& other);

private:
    std::string m_source;
    Sint32 m_line;
    std::unique_ptr<ErrorInfo> m_cause;
};

}  // namespace veskcore
