// A value of the key-value storage: one of eight kinds, or empty when a key was not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ara::per {

namespace detail {
struct KvsTypeAccess;
}

class KvsType {
public:
    /// Kind codes as GetType reports them.
    enum Type : std::int32_t {
        kNotSet = 0,
        kDouble = 2,
        kUInt8 = 7,
        kUInt16 = 8,
        kUInt32 = 9,
        kUInt64 = 10,
        kString = 11,
        kBinary = 12,
        kBoolean = 13,
    };
    /// 0 for a value, not 0 for the empty result of a key that is absent.
    enum Status : std::int32_t {
        kSuccess = 0,
        kNotFound = 1,
    };

    /// Empty: kind kNotSet, status kNotFound.
    KvsType() = default;
    explicit KvsType(bool value);
    explicit KvsType(std::uint8_t value);
    explicit KvsType(std::uint16_t value);
    explicit KvsType(std::uint32_t value);
    explicit KvsType(std::uint64_t value);
    explicit KvsType(double value);
    explicit KvsType(std::string value);
    explicit KvsType(const char* value);
    /// Binary: a copy of `size` bytes at `data`.
    KvsType(const void* data, std::size_t size);

    Type GetType() const noexcept;
    Status GetStatus() const noexcept;

    // Each getter throws ExceptionLogicError when the value is of another kind.
    bool GetBool() const;
    /// The 8-, 16- and 32-bit kinds.
    std::uint32_t GetUInt() const;
    std::uint64_t GetUInt64() const;
    double GetDouble() const;
    std::string GetString() const;
    /// Copies the first `n` stored bytes to `buffer`; throws ExceptionLogicError when fewer are stored.
    void GetBinary(void* buffer, std::size_t n) const;

private:
    friend struct detail::KvsTypeAccess;
    using Value = std::variant<std::monostate, bool, std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t,
                               double, std::string, std::vector<std::uint8_t>>;
    Value m_value;
};

}  // namespace ara::per
