// The engine's table of 97 parameter names: a parameter's id is its index in the table.
#pragma once

#include <cstdint>

constexpr uint16_t VP_PARAM_COUNT = 97;

// Ids of the parameters that several objects share.
constexpr uint16_t VP_PARAM_BUFFERSIZE = 36;       // "VPBUFFERSIZE"
constexpr uint16_t VP_PARAM_SP_WHEELTYPE = 67;     // "VPSP_WHEELTYPE"
constexpr uint16_t VP_PARAM_DIFFSP_WHEELTYPE = 96; // "VP_DIFFSP_WHEELTYPE"

/// The parameter names by id.
extern const char* const vpParamNames[VP_PARAM_COUNT];

/// The id (0 to 96) of a parameter name, compared exactly in id order; 0x9014 (Failure)
/// "Name for parameter is invalid" for any other name.
int vpGetParamIdFromName(const char* pszName);
