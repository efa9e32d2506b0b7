// Engine status codes: the error numbers, the reporting macros, the engine error output with
// its error printer, and the level-controlled trace.
#pragma once

#include <atomic>
#include <cstdint>

#include "uterr.h"
#include "utio.h"

// Generic argument numbers of the utility library.
constexpr uint32_t VP_ERR_NO_UTILITIES = UT_ERR_NULL_UTILITIES;   // 0x4001
constexpr uint32_t VP_ERR_NO_MEMORY = UT_ERR_NO_MEMORY_OBJECT;    // 0x4002

// Bad-signature numbers, one per object kind.
constexpr uint32_t VP_ERR_SIG_SYSTEM = 0x9001;
constexpr uint32_t VP_ERR_SIG_PL = 0x9002;
constexpr uint32_t VP_ERR_SIG_FL = 0x9005;
constexpr uint32_t VP_ERR_SIG_DIL = 0x9006;
constexpr uint32_t VP_ERR_SIG_GPS = 0x9007;
constexpr uint32_t VP_ERR_SIG_SPEEDPULSE = 0x9008;
constexpr uint32_t VP_ERR_SIG_REVERSE = 0x9009;
constexpr uint32_t VP_ERR_SIG_ANGVEL = 0x900A;
constexpr uint32_t VP_ERR_SIG_DIAG = 0x9024;
constexpr uint32_t VP_ERR_SIG_TEMPERATURE = 0x9025;
constexpr uint32_t VP_ERR_SIG_DIFFSPEEDPULSE = 0x902B;
constexpr uint32_t VP_ERR_SIG_STEERANGLE = 0x902C;
constexpr uint32_t VP_ERR_SIG_EXTERNALGYRO = 0x902D;
constexpr uint32_t VP_ERR_SIG_PRESSURE = 0x902E;
constexpr uint32_t VP_ERR_SIG_ACCELEROMETER = 0x902F;
constexpr uint32_t VP_ERR_SIG_CAMERA = 0x9030;

// Numbers shared by every kind.
constexpr uint32_t VP_ERR_PARAM = 0x900B;        // parameter not accepted or out of range
constexpr uint32_t VP_ERR_NULL_ARG = 0x900C;     // required pointer argument missing
constexpr uint32_t VP_ERR_VALUE = 0x900D;        // value invalid, not registered, base-class setter
constexpr uint32_t VP_ERR_FL_RUNTIME = 0x900E;   // invalid FL runtime type
constexpr uint32_t VP_ERR_FILE = 0x900F;         // file and format errors
constexpr uint32_t VP_ERR_CALC = 0x9010;         // invalid calculation step or conversion
constexpr uint32_t VP_ERR_FILE_STATE = 0x9011;   // not allowed in the current file state
constexpr uint32_t VP_ERR_RUNTIME_MEM = 0x9012;  // not enough runtime memory
constexpr uint32_t VP_ERR_OBJ_LIST = 0x9013;     // object list missing or wrong kind in it
constexpr uint32_t VP_ERR_ID = 0x9014;           // invalid id or name
constexpr uint32_t VP_ERR_RING = 0x901A;         // sensor message ring failure
constexpr uint32_t VP_ERR_PLAY_END = 0x9020;     // end of the play file
constexpr uint32_t VP_ERR_PL_RESTORE = 0x9021;   // no PL restore routine for the file version
constexpr uint32_t VP_ERR_NOT_IMPL = 0x9022;     // not implemented; PL slot consistency

// Texts of the lock failures.
extern const char* const VP_TXT_LOCK_FAILED;     // "utSemObjectLock Failed"
extern const char* const VP_TXT_UNLOCK_FAILED;   // "utSemObjectUnLock Failed"

/// Raises error `number` of severity `sev` at this line (engine errors are always of type 0).
#define VP_ERR_SET(hErr, sev, number, text) \
    utErrSet((hErr), __LINE__, __FILE__, UT_ERR_TYPE_QUORVANE, (sev), (number), (text))
/// Raises a Failure, the severity of almost every engine error.
#define VP_ERR_FAIL(hErr, number, text) VP_ERR_SET((hErr), UT_ERR_SEV_FAILURE, (number), (text))
/// Passes a callee's code on, adding this line.
#define VP_ERR_TRACE(hErr, code, text) utErrTrace((hErr), __LINE__, __FILE__, (code), (text))

/// The engine error output: one process-wide output I/O object installed by the host, or none.
extern std::atomic<utIO_o*> engineErrorOutputHandle;

/// True while an engine error output is installed.
bool vpErrOutputIsSet();

/// Error-list callback: prints every stored record with its traces to the engine error output,
/// then empties the list. Does nothing without an output or while already printing.
int vpErrorCallback(utErrList_o* hErrList, int32_t i32Code);

/// Number of trace levels (0 to 37).
constexpr int VP_TRACE_LEVELS = 38;

/// Level-controlled trace line "%16s#%5d(TRL%d):<prefix> <text>" to the engine error output, or,
/// without one, recorded as error 0x900C in hErrList. Returns iResult when the level is enabled,
/// else 0.
int vpTrace(utErrList_o* hErrList, int iLine, const char* pszFile, int iLevel, int iResult,
            const char* pszPrefix, const char* pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 7, 8)))
#endif
    ;

/// True when the trace level is enabled (every level 0 to 37 but 34).
bool vpTraceLevelEnabled(int iLevel);

#define VP_TRACE(hErr, level, result, prefix, ...) \
    vpTrace((hErr), __LINE__, __FILE__, (level), (result), (prefix), __VA_ARGS__)
