/*
 * Implements the part that concrete error infos share: source, line and an owned chain of causes.
 * Derived classes supply the message, the numbers and clone. Copying runs down the chain, since
 * cloning a cause copies its own cause in turn, and the text methods walk the same chain from this
 * link to the last cause.
 */
#include "veskcore/positioning/ErrorInfo.h"

#include "veskcore/positioning/StringUtil.h"

namespace veskcore {

namespace {
const wchar_t* const kLineOpen = L" (";
const wchar_t* const kSourceLineSeparator = L": ";
const wchar_t* const kFunctionOpen = L" (In function: ";
const wchar_t* const kClose = L")";
const wchar_t* const kLinkEnd = L"\n";
const wchar_t* const kLinkIndent = L"\t";

ErrorInfo* cloneOrNull(const ErrorInfo* info)
{
    return info != nullptr ? info->clone() : nullptr;
}
}  // namespace

ErrorInfo::ErrorInfo(const char* source, Sint32 line, ErrorInfo* cause)
    : m_source(source != nullptr ? source : kUnknownSource), m_line(line), m_cause(cause)
{
}

ErrorInfo::ErrorInfo(const ErrorInfo& other)
    : m_source(other.m_source), m_line(other.m_line), m_cause(cloneOrNull(other.m_cause.get()))
{
}

ErrorInfo::~ErrorInfo() = default;

void ErrorInfo::assign(const ErrorInfo& other)
{
    if (this == &other) {
        return;
    }
    m_source = other.m_source;
    m_line = other.m_line;
    // The clone is complete before reset deletes the old chain, so other may even be one of this
    // object's own causes.
    m_cause.reset(cloneOrNull(other.m_cause.get()));
}

// For an info A caused by B the result is "A\n\tB\n": the tab is added only when another link
// follows, and it does not deepen further down the chain.
std::wstring ErrorInfo::getFullText() const
{
    std::wstring text;
    for (const ErrorInfo* link = this; link != nullptr; link = link->getCause()) {
        text += link->toString();
        text += kLinkEnd;
        if (link->getCause() != nullptr) {
            text += kLinkIndent;
        }
    }
    return text;
}

std::unique_ptr<WStringList> ErrorInfo::getTexts() const
{
    auto texts = std::make_unique<WStringList>();
    for (const ErrorInfo* link = this; link != nullptr; link = link->getCause()) {
        texts->push_back(link->toString());
    }
    return texts;
}

ErrorInfo* ErrorInfo::getCause() const
{
    return m_cause.get();
}

void ErrorInfo::setCause(ErrorInfo* cause)
{
    m_cause.reset(cause);
}

Sint32 ErrorInfo::getLine() const
{
    return m_line;
}

std::wstring ErrorInfo::getSource() const
{
    return StringUtil::toWide(m_source);
}

std::wstring ErrorInfo::toString() const
{
    std::wstring text = getMessage();
    if (m_line != 0) {
        text += kLineOpen + getSource() + kSourceLineSeparator + StringUtil::intToWString(m_line) + kClose;
    } else {
        text += kFunctionOpen + getSource() + kClose;
    }
    return text;
}

}  // namespace veskcore
