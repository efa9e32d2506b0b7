// CommonUnit: a quantity kept as one integer count in the unit numbered 1 of its unit enumeration.
#pragma once

#include <cstdint>
#include <string>

#include "zel/common/units/UnitSupport.h"

namespace zel::common::units {

// Each unit enumeration E declares beside itself, found by argument-dependent lookup:
//   ExactConversionTable exactConversions(E)  the units that do not convert by their number;
//   std::string unitSymbol(E)                 the printed symbol (checked quantities);
//   const char* unitRangeName(E)              the name in range messages (checked quantities).
template <typename UnitEnum>
struct UnitTraits {
    static std::int64_t toUnit(std::int64_t count, UnitEnum unit) {
        return countToUnit(count, static_cast<std::int32_t>(unit), exactConversions(unit));
    }
    static std::int64_t fromUnit(std::int64_t value, UnitEnum unit) {
        return countFromUnit(value, static_cast<std::int32_t>(unit), exactConversions(unit));
    }
    static std::string symbol(UnitEnum unit) { return unitSymbol(unit); }
    static const char* rangeName() { return unitRangeName(UnitEnum{}); }
};

// Value type T; unit enumeration; two customary units; range [Min, Max] in counts; whether the
// range is checked. Checked instances refuse values outside the range with CommonUnitRangeError.
template <typename T, typename UnitEnum, UnitEnum Unit1, UnitEnum Unit2, T Min, T Max, bool Checked>
class CommonUnit {
public:
    using ValueType = T;
    using UnitType = UnitEnum;
    using Traits = UnitTraits<UnitEnum>;

    static constexpr UnitEnum kCountUnit = static_cast<UnitEnum>(1);
    static constexpr UnitEnum kCustomaryUnit = Unit1;
    static constexpr UnitEnum kSecondCustomaryUnit = Unit2;
    static constexpr T kMinimum = Min;
    static constexpr T kMaximum = Max;
    static constexpr bool kChecked = Checked;

    // The value in the unit, range-checked in that unit first (checked instances).
    explicit CommonUnit(T value = 0, UnitEnum unit = kCountUnit) : m_Count(countOf(value, unit)) {}
    CommonUnit(const CommonUnit&) = default;
    CommonUnit& operator=(const CommonUnit&) = default;
    virtual ~CommonUnit() = default;

    T getCount() const { return m_Count; }
    T getValue(UnitEnum unit) const { return static_cast<T>(Traits::toUnit(m_Count, unit)); }

    // Throws CommonUnitRangeError unless Min/u <= value <= Max/u (u the unit number, 0 gives 0).
    static void checkRange(T value, std::int32_t unitNumber) { checkValue(value, unitNumber); }

    CommonUnit operator+(const CommonUnit& other) const {
        return CommonUnit(RawCount{}, checkedCount(wrappingAdd(m_Count, other.m_Count)));
    }
    CommonUnit operator-(const CommonUnit& other) const {
        return CommonUnit(RawCount{}, checkedCount(wrappingSub(m_Count, other.m_Count)));
    }
    CommonUnit operator*(T factor) const {
        return CommonUnit(RawCount{}, checkedCount(wrappingMul(m_Count, factor)));
    }

    bool operator==(const CommonUnit& other) const { return m_Count == other.m_Count; }
    bool operator!=(const CommonUnit& other) const { return m_Count != other.m_Count; }
    bool operator<(const CommonUnit& other) const { return m_Count < other.m_Count; }
    bool operator<=(const CommonUnit& other) const { return m_Count <= other.m_Count; }
    bool operator>(const CommonUnit& other) const { return m_Count > other.m_Count; }
    bool operator>=(const CommonUnit& other) const { return m_Count >= other.m_Count; }

protected:
    struct RawCount {};
    // Stores the count as it is.
    CommonUnit(RawCount, T count) : m_Count(count) {}

    // A count computed by arithmetic, range-checked in the count's unit (checked instances).
    static T checkedCount(std::int64_t count) {
        checkValue(count, 1);
        return static_cast<T>(count);
    }

    static void checkValue([[maybe_unused]] std::int64_t value,
                           [[maybe_unused]] std::int32_t unitNumber) {
        if constexpr (Checked) {
            if (!isInUnitRange(value, unitNumber, Min, Max)) {
                throwUnitRangeError(Traits::rangeName(), Min, Max, value,
                                    Traits::symbol(static_cast<UnitEnum>(unitNumber)));
            }
        }
    }

private:
    static T countOf(T value, UnitEnum unit) {
        checkValue(value, static_cast<std::int32_t>(unit));
        return static_cast<T>(Traits::fromUnit(value, unit));
    }

    T m_Count;
};

}  // namespace zel::common::units
