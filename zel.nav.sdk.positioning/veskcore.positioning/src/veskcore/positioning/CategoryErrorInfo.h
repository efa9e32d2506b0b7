// The shape of one error category: its number, its two ways of taking a cause, clone and message.
#pragma once

#include <cstddef>

#include "veskcore/positioning/StandardErrorInfo.h"

namespace veskcore {

/// Self is the category class itself (it derives from this template and is final).
template <typename Self, Sint32 kCategory>
class CategoryErrorInfo : public StandardErrorInfo {
public:
    static constexpr Sint32 kCategoryNumber = kCategory;

    /// Takes ownership of cause (null: none).
    CategoryErrorInfo(Sint32 code, Sint32 nativeCode, const char* source, Sint32 line,
                      const WStringList& parameters = WStringList(), ErrorInfo* cause = nullptr)
        : StandardErrorInfo(code, nativeCode, source, line, parameters, cause)
    {
    }
    /// No cause.
    CategoryErrorInfo(Sint32 code, Sint32 nativeCode, const char* source, Sint32 line,
                      const WStringList& parameters, std::nullptr_t)
        : StandardErrorInfo(code, nativeCode, source, line, parameters, nullptr)
    {
    }
    /// The cause is a clone of the error's info (none when the error is null or clear).
    CategoryErrorInfo(Sint32 code, Sint32 nativeCode, const char* source, Sint32 line,
                      const WStringList& parameters, const Error* cause)
        : StandardErrorInfo(code, nativeCode, source, line, parameters, cloneInfoOf(cause))
    {
    }

    ErrorInfo* clone() const override { return new Self(static_cast<const Self&>(*this)); }
    std::wstring getMessage() const override { return releaseMessage(); }
    Sint32 getCategory() const override { return kCategory; }
};

}  // namespace veskcore
