// The error information of the framework's categories: a code, the lower layer's code, parameters.
#pragma once

#include <string>

#include "veskcore/positioning/ErrorInfo.h"

namespace veskcore {

class Error;

class StandardErrorInfo : public ErrorInfo {
public:
    /// The text of every category's message, with the category and the code; no texts are carried.
    static constexpr const wchar_t* kMessageFormat = L"Release build: no message available. (%d:%d)";
    /// Printed to standard output when a template has more "%s" than parameters.
    static constexpr const char* kSurplusPercentsFormat = "Found percents at %ld\n";

    Sint32 getCode() const override;
    Sint32 getNativeCode() const override;
    const WStringList& getParameters() const;

    /// The template with each "%s" replaced by the next parameter; a parameter without "%s" is
    /// appended as " (<parameter>)" (later ones are dropped); "%s" without a parameter are removed.
    std::wstring formatMessage(const std::wstring& pattern) const;

    StandardErrorInfo& operator=(const StandardErrorInfo& other);

protected:
    StandardErrorInfo(Sint32 code, Sint32 nativeCode, const char* source, Sint32 line,
                      const WStringList& parameters, ErrorInfo* cause);
    StandardErrorInfo(const StandardErrorInfo& other) = default;

    /// kMessageFormat with this info's category and code.
    std::wstring releaseMessage() const;
    /// A clone of the error's info; null for a null or clear error.
    static ErrorInfo* cloneInfoOf(const Error* error);

private:
    Sint32 m_code;
    Sint32 m_nativeCode;
    WStringList m_parameters;
};

}  // namespace veskcore
