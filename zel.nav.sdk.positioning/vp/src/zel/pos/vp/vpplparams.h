// The PL's parameter table: how each accepted parameter is read, checked and stored.
#pragma once

#include <cstdint>

struct PL_o;

/// How a value arrives: as a typed value, or as text.
enum class PLParamRead : uint8_t {
    None,    ///< not accepted in this form
    I32,
    F32,
    F64,
    Real,    ///< text read with strtod
    DecInt,  ///< text read with strtol, base 10
    Bool,    ///< text: "FALSE", "False", "false" give 0, anything else 1
};

/// The check of the value read (both forms).
enum class PLParamCheck : uint8_t {
    None,
    Unit,       ///< 0 <= x <= 1
    ZeroOne,    ///< x is 0 or 1
    AtLeastOne, ///< x >= 1 (the core divides by it)
    NonZero,    ///< x != 0 (the core divides by it)
};

/// How the value is stored.
enum class PLParamStore : uint8_t {
    Int,          ///< truncated to i32
    Float,        ///< as f32
    Square,       ///< x * x as f32
    Prob,         ///< truncate(x * 1024)
    OneMinusProb, ///< truncate((1 - x) * 1024)
    Byte,         ///< 0 or 1
};

/// Where a value goes: exactly one of the three is set.
struct PLParamTarget {
    int32_t* pInt = nullptr;
    float* pFloat = nullptr;
    uint8_t* pByte = nullptr;
};

struct PLParamSpec {
    uint16_t ui16Id;
    PLParamRead typed;
    PLParamRead text;
    PLParamCheck check;
    const char* pszTypedCheckText;
    const char* pszTextCheckText;
    PLParamStore store;
    PLParamTarget (*target)(PL_o& pl);
};

/// The entry of a parameter id, or null when the PL does not accept it.
const PLParamSpec* vpPLFindParam(uint16_t ui16Id);
/// Stores every parameter's default.
void vpPLSetDefaultParams(PL_o* pPL);
