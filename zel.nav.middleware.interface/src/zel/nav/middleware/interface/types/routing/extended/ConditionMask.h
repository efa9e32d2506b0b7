// Bit set of condition kinds carried by an attribute condition (11 bits used).
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_CONDITIONMASK_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_CONDITIONMASK_H

#include <cstdint>
#include <iosfwd>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

class ConditionMask {
public:
    static constexpr unsigned kBits = 11;

    ConditionMask() = default;
    /// Keeps the value as given.
    explicit ConditionMask(std::uint64_t value) : m_value(value) {}

    std::uint64_t getValue() const { return m_value; }
    bool test(unsigned bit) const { return bit < 64 && ((m_value >> bit) & 1U) != 0; }

    bool operator==(const ConditionMask& other) const { return m_value == other.m_value; }
    bool operator!=(const ConditionMask& other) const { return !(*this == other); }

private:
    std::uint64_t m_value = 0;
};

/// Prints the 11 mask bits as "0"/"1", bit 10 first.
std::ostream& operator<<(std::ostream& os, const ConditionMask& mask);

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
