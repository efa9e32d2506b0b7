// Utf8Span: a non-owning view of UTF-8 bytes with code-point operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zel::common::utils {

// The code point that stands for a byte sequence that cannot be decoded.
constexpr std::int32_t kReplacementCodePoint = 0xFFFD;

struct Utf8Span {
    const char* data = nullptr;
    std::size_t length = 0;

    Utf8Span() = default;
    Utf8Span(const char* bytes, std::size_t byteCount) : data(bytes), length(byteCount) {}
    // Views the bytes of the string; the string must outlive the view.
    Utf8Span(const std::string& text) : data(text.data()), length(text.size()) {}  // NOLINT

    bool empty() const { return length == 0; }

    // Decodes the first code point strictly and advances the view past it. A byte that does not
    // start a complete sequence gives kReplacementCodePoint and is skipped alone. The view must not
    // be empty.
    std::int32_t decodeNext();

    std::size_t codePointCount() const;
    static std::size_t codePointCount(const char* bytes, std::size_t byteCount);

    // Skips `start` code points, then returns the bytes of the next `count` code points (fewer at
    // the end of the view).
    std::string substring(std::size_t start, std::size_t count) const;
    static std::string substring(const char* bytes, std::size_t byteCount, std::size_t start,
                                 std::size_t count);

    // The code point with the 0-based index, 0 when there is none.
    std::int32_t codePointAt(std::size_t index) const;
    static std::int32_t codePointAt(const char* bytes, std::size_t byteCount, std::size_t index);

    // How many code points must be decoded until at least byteCount bytes are consumed.
    std::size_t codePointsCovering(std::size_t byteCount) const;

    // The number of bytes the first `count` code points take.
    std::size_t byteLength(std::size_t count) const;
};

}  // namespace zel::common::utils
