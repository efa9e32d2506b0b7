// Error texts that several of the engine's steps trace: the utility call or check that failed.
#pragma once

// The system and record files.
constexpr const char* VP_TXT_CLOSE_FAILED = "utIOClose failed";
constexpr const char* VP_TXT_CLOSE_AFTER_SAVE = "utIOClose failed after vpSysSaveRuntimeSystem failed";
constexpr const char* VP_TXT_CANNOT_WRITE = "Cannot write file";
constexpr const char* VP_TXT_WRITE_HEADER_FAILED = "vpFileWriteHeader failed";
constexpr const char* VP_TXT_READ_HEADER_FAILED = "vpFileReadHeader failed";
constexpr const char* VP_TXT_READ_RUNTIME_FAILED = "utIOReadBlock failed for hRuntimeFile";
constexpr const char* VP_TXT_VERSION_INFO_FAILED = "vpFileWriteVersionInfo_Header failed";
constexpr const char* VP_TXT_FL_REGISTER_FAILED = "FLRegister failed";
constexpr const char* VP_TXT_INVALID_KIND = "Invalid MsgType in file";

// The map matcher's objects and lists.
constexpr const char* VP_TXT_BAD_SIGNATURE = "Bad Signature";
// The PL's own unlock text (the lock texts of every object are those of vperrorhandling.h).
constexpr const char* VP_TXT_PL_UNLOCK_FAILED = "utSemObjectUnlock Failed";
constexpr const char* VP_TXT_GET_ITEM_FAILED = "utListGetItem failed";
constexpr const char* VP_TXT_NO_CANDIDATES = "hPOCandidates is NULL";
constexpr const char* VP_TXT_OUT_OF_RANGE = "Out of range";

// The map access's exception line: its start, and the text between the operation and the exception's.
constexpr const char* VP_TXT_NDS_PREFIX = "Pos-DB-NDS: ";
constexpr const char* VP_TXT_CAUGHT = " Caught exc.: ";
