/*
 * Holds what the framework's error categories have in common: a code, the lower layer's code and
 * text parameters, on top of the source, line and cause kept by the base class. formatMessage
 * merges the parameters into a template, while releaseMessage yields a fixed text with only
 * category and code.
 */
#include "veskcore/positioning/StandardErrorInfo.h"

#include <cstdio>
#include <cwchar>

#include "veskcore/positioning/Error.h"

namespace veskcore {

namespace {
const wchar_t* const kPlaceholder = L"%s";
// Must equal the length of kPlaceholder, since formatMessage skips this many characters after each
// match.
constexpr std::size_t kPlaceholderLength = 2;
const wchar_t* const kSurplusOpen = L" (";
const wchar_t* const kSurplusClose = L")";
/// The message buffer's size in wide characters, terminator included.
constexpr std::size_t kMessageCapacity = 100;
}  // namespace

StandardErrorInfo::StandardErrorInfo(Sint32 code, Sint32 nativeCode, const char* source, Sint32 line,
                                     const WStringList& parameters, ErrorInfo* cause)
    : ErrorInfo(source, line, cause), m_code(code), m_nativeCode(nativeCode), m_parameters(parameters)
{
}

StandardErrorInfo& StandardErrorInfo::operator=(const StandardErrorInfo& other)
{
    if (this != &other) {
        assign(other);
        m_code = other.m_code;
        m_nativeCode = other.m_nativeCode;
        m_parameters = other.m_parameters;
    }
    return *this;
}

Sint32 StandardErrorInfo::getCode() const
{
    return m_code;
}

Sint32 StandardErrorInfo::getNativeCode() const
{
    return m_nativeCode;
}

const WStringList& StandardErrorInfo::getParameters() const
{
    return m_parameters;
}

// Searches the template only, never the text built so far, so a "%s" inside a parameter stays as
// it is. The template "open %s" with the parameters a, b and c gives "open a (b)".
std::wstring StandardErrorInfo::formatMessage(const std::wstring& pattern) const
{
    std::wstring text;
    std::size_t position = 0;
    for (const std::wstring& parameter : m_parameters) {
        const std::size_t found = pattern.find(kPlaceholder, position);
        if (found == std::wstring::npos) {
            text += kSurplusOpen + parameter + kSurplusClose;
            break;
        }
        text.append(pattern, position, found - position);
        text += parameter;
        position = found + kPlaceholderLength;
    }
    // Placeholders left after the last parameter are cut out. For "a %s b %s" with the parameter
    // x, index 7 is printed and the text becomes "a x b ". The line is printed once, for the first
    // one left.
    std::size_t found = pattern.find(kPlaceholder, position);
    if (found != std::wstring::npos) {
        std::printf(kSurplusPercentsFormat, static_cast<long>(found));
        std::fflush(stdout);
        for (; found != std::wstring::npos; found = pattern.find(kPlaceholder, position)) {
            text.append(pattern, position, found - position);
            position = found + kPlaceholderLength;
        }
    }
    text.append(pattern, position, std::wstring::npos);
    return text;
}

std::wstring StandardErrorInfo::releaseMessage() const
{
    wchar_t buffer[kMessageCapacity];
    const int length = std::swprintf(buffer, kMessageCapacity, kMessageFormat, getCategory(), getCode());
    // swprintf returns a negative value when the text does not fit the buffer, which gives an
    // empty message.
    return length < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(length));
}

ErrorInfo* StandardErrorInfo::cloneInfoOf(const Error* error)
{
    // Returns a separate copy, so the new info does not share the one held by the error.
    return (error != nullptr && error->getInfo() != nullptr) ? error->getInfo()->clone() : nullptr;
}

}  // namespace veskcore
