/*
 * Tagged value on top of std::variant: a constructor picks the alternative, and the index of that
 * alternative gives the kind code. Getters check the held alternative before they hand out a value
 * and throw ExceptionLogicError on a mismatch; the one conversion between kinds is the widening in
 * GetUInt. Each getter first passes a process-wide atomic counter, by which a test can make a
 * number of getter calls throw.
 */
#include "ara/per/kvs_type.h"

#include "ara/per/exceptions.h"
#include "ara/per/testing.h"

#include <atomic>

#include <cstring>

namespace ara::per {

namespace {

// Kind codes in the order of the variant's alternatives.
constexpr KvsType::Type kTypeOfIndex[] = {
    KvsType::kNotSet, KvsType::kBoolean, KvsType::kUInt8,  KvsType::kUInt16, KvsType::kUInt32,
    KvsType::kUInt64, KvsType::kDouble,  KvsType::kString, KvsType::kBinary,
};

[[noreturn]] void throwWrongKind(const char* wanted, KvsType::Type held)
{
    throw ExceptionLogicError(std::string("value is not ") + wanted + " (kind " + std::to_string(held) + ")");
}

std::atomic<int> g_failingGetters{0};

/// Throws for a getter call that a test asked to fail.
void failWhenAsked()
{
    int pending = g_failingGetters.load();
    while (pending > 0) {
        // A failed exchange reloads pending, so the loop retries with the current count and stops
        // at zero. Concurrent getters thus use up each requested failure once: after a count of 2,
        // two calls throw in total.
        if (g_failingGetters.compare_exchange_weak(pending, pending - 1)) {
            throw ExceptionLogicError("getter failure injected by a test");
        }
    }
}

// The value as T; throws ExceptionLogicError when it holds another kind.
template <typename T, typename Variant>
const T& heldAs(const Variant& value, const char* wanted)
{
    failWhenAsked();
    if (const auto* v = std::get_if<T>(&value)) {
        return *v;
    }
    throwWrongKind(wanted, kTypeOfIndex[value.index()]);
}

}  // namespace

KvsType::KvsType(bool value) : m_value(std::in_place_type<bool>, value) {}
KvsType::KvsType(std::uint8_t value) : m_value(std::in_place_type<std::uint8_t>, value) {}
KvsType::KvsType(std::uint16_t value) : m_value(std::in_place_type<std::uint16_t>, value) {}
KvsType::KvsType(std::uint32_t value) : m_value(std::in_place_type<std::uint32_t>, value) {}
KvsType::KvsType(std::uint64_t value) : m_value(std::in_place_type<std::uint64_t>, value) {}
KvsType::KvsType(double value) : m_value(std::in_place_type<double>, value) {}
KvsType::KvsType(std::string value) : m_value(std::in_place_type<std::string>, std::move(value)) {}
// Without this overload a string literal would become a bool, as that standard conversion beats
// the one to std::string.
KvsType::KvsType(const char* value) : m_value(std::in_place_type<std::string>, value) {}

KvsType::KvsType(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_value.emplace<std::vector<std::uint8_t>>(bytes, bytes + size);
}

KvsType::Type KvsType::GetType() const noexcept
{
    return kTypeOfIndex[m_value.index()];
}

KvsType::Status KvsType::GetStatus() const noexcept
{
    return std::holds_alternative<std::monostate>(m_value) ? kNotFound : kSuccess;
}

bool KvsType::GetBool() const
{
    return heldAs<bool>(m_value, "a bool");
}

// The small kinds widen without loss, but a 64-bit value is refused even when it would fit.
std::uint32_t KvsType::GetUInt() const
{
    failWhenAsked();
    if (const auto* v = std::get_if<std::uint8_t>(&m_value)) {
        return *v;
    }
    if (const auto* v = std::get_if<std::uint16_t>(&m_value)) {
        return *v;
    }
    if (const auto* v = std::get_if<std::uint32_t>(&m_value)) {
        return *v;
    }
    throwWrongKind("an unsigned integer of 8, 16 or 32 bits", GetType());
}

std::uint64_t KvsType::GetUInt64() const
{
    return heldAs<std::uint64_t>(m_value, "a 64-bit unsigned integer");
}

double KvsType::GetDouble() const
{
    return heldAs<double>(m_value, "a double");
}

std::string KvsType::GetString() const
{
    return heldAs<std::string>(m_value, "a text");
}

void KvsType::GetBinary(void* buffer, std::size_t n) const
{
    const auto& bytes = heldAs<std::vector<std::uint8_t>>(m_value, "binary");
    // Checked before any copying, so a refused call leaves the buffer untouched.
    if (n > bytes.size()) {
        throw ExceptionLogicError("binary value holds " + std::to_string(bytes.size()) + " bytes, " +
                                  std::to_string(n) + " asked for");
    }
    // An empty vector's data() may be null, and memcpy must not get a null pointer even for zero
    // bytes.
    if (n > 0) {
        std::memcpy(buffer, bytes.data(), n);
    }
}

namespace testing {

// Replaces the count still pending; 0 turns the injection off.
void failNextGetters(int count) noexcept
{
    g_failingGetters.store(count);
}

}  // namespace testing

}  // namespace ara::per
