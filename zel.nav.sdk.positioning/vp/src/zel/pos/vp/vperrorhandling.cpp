// The engine error output, the error printer over the utilities' error list, and vpTrace.
#include "zel/pos/vp/vperrorhandling.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "utlist.h"

const char* const VP_TXT_LOCK_FAILED = "utSemObjectLock Failed";
const char* const VP_TXT_UNLOCK_FAILED = "utSemObjectUnLock Failed";

// Null means no output. Each user loads the pointer once into a local, so its null test and its
// writes concern the same object even if the host swaps the output meanwhile.
std::atomic<utIO_o*> engineErrorOutputHandle{nullptr};

namespace {

constexpr size_t kPrintLineSize = 512;
constexpr size_t kTraceTextSize = 2048;  // 2047 characters and the terminator
constexpr int kDisabledTraceLevel = 34;

const char* const kRecordFormat = "%16s#%5u(%11d):%s\n";
const char* const kTraceFormat = "%16s#%5u:%s\n";
const char* const kTracePrefixFormat = "%16s#%5d(TRL%d):";

// Set while the printer runs: an error raised by the printing itself is not printed again.
std::atomic<bool> s_bPrinting{false};

const char* textOrEmpty(const char* psz)
{
    return psz != nullptr ? psz : "";
}

// pi32Code selects the argument list and has to match pszFormat: non-null with kRecordFormat,
// which has a field for the code, null with kTraceFormat, which has none. A mismatch would make
// snprintf read wrong arguments.
void printLine(utIO_o* hOut, const char* pszFormat, const char* pszFile, uint32_t ui32Line, const int32_t* pi32Code,
               const char* pszText)
{
    char szLine[kPrintLineSize];
    if (pi32Code != nullptr) {
        // Text beyond 511 characters is cut, and the newline at the end of the format goes with
        // it.
        std::snprintf(szLine, sizeof szLine, pszFormat, textOrEmpty(pszFile), ui32Line, *pi32Code, textOrEmpty(pszText));
    } else {
        std::snprintf(szLine, sizeof szLine, pszFormat, textOrEmpty(pszFile), ui32Line, textOrEmpty(pszText));
    }
    (void)utIOWriteString(hOut, szLine);
}

// One record and its traces, oldest trace first (the list keeps them newest first).
void printRecord(utIO_o* hOut, const utErrRecord_t* pRecord)
{
    printLine(hOut, kRecordFormat, pRecord->pszFile, static_cast<uint32_t>(pRecord->i32Line), &pRecord->i32Code,
              pRecord->pszMessage);
    if (pRecord->hTraces == nullptr) {
        return;
    }
    const int32_t i32Traces = utListSize(pRecord->hTraces);
    // List positions start at 1 here, unlike the record positions in vpErrorCallback. Three traces
    // are read as 3, 2, 1.
    for (int32_t i = i32Traces; i >= 1; --i) {
        void* pItem = nullptr;
        if (utListGetItem(pRecord->hTraces, i, &pItem) < 0) {
            continue;
        }
        const auto* pEntry = static_cast<const utErrTraceEntry_t*>(pItem);
        printLine(hOut, kTraceFormat, pEntry->pszFile, static_cast<uint32_t>(pEntry->i32Line), nullptr,
                  pEntry->pszMessage);
    }
}

}  // namespace

bool vpErrOutputIsSet()
{
    return engineErrorOutputHandle.load() != nullptr;
}

int vpErrorCallback(utErrList_o* hErrList, int32_t)
{
    utIO_o* hOut = engineErrorOutputHandle.load();
    // The null test comes first, so the flag is not left set when there is no output. exchange
    // sets the flag and reads its old value in one step, so of two simultaneous calls only one
    // prints; the other returns with its list untouched.
    if (hOut == nullptr || s_bPrinting.exchange(true)) {
        return 0;
    }
    // The list keeps its newest record at position 0.
    const int32_t i32Count = utErrGetCount(hErrList);
    // Counting down prints the oldest record first: with three records the positions are 2, 1, 0.
    for (int32_t i = i32Count - 1; i >= 0; --i) {
        int32_t i32Code = 0;
        utErrRecord_t* pRecord = nullptr;
        // The record is reached in two steps, from position to code and from code to record. If
        // either fails, the record is skipped and the others are still printed.
        if (utErrGetCode(hErrList, i, &i32Code) < 0 || utErrGetRecord(hErrList, i32Code, &pRecord) < 0) {
            continue;
        }
        printRecord(hOut, pRecord);
    }
    // The flag is released before the list is cleared, so an error raised by the clearing is not
    // held back by it.
    s_bPrinting.store(false);
    const int32_t i32Clear = utErrClear(hErrList);
    if (i32Clear < 0) {
        (void)VP_ERR_TRACE(nullptr, i32Clear, "utErrClear Failed");
    }
    return 0;
}

bool vpTraceLevelEnabled(int iLevel)
{
    return iLevel >= 0 && iLevel < VP_TRACE_LEVELS && iLevel != kDisabledTraceLevel;
}

int vpTrace(utErrList_o* hErrList, int iLine, const char* pszFile, int iLevel, int iResult, const char* pszPrefix,
            const char* pszFormat, ...)
{
    if (!vpTraceLevelEnabled(iLevel)) {
        return 0;
    }
    char szText[kTraceTextSize];
    int iUsed = std::snprintf(szText, sizeof szText, kTracePrefixFormat, utBaseName(pszFile), iLine, iLevel);
    size_t used = iUsed < 0 ? 0 : static_cast<size_t>(iUsed);
    if (used < sizeof szText) {
        iUsed = std::snprintf(szText + used, sizeof szText - used, "%s ", textOrEmpty(pszPrefix));
        used += iUsed < 0 ? 0 : static_cast<size_t>(iUsed);
    }
    if (used < sizeof szText && pszFormat != nullptr) {
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(szText + used, sizeof szText - used, pszFormat, args);
        va_end(args);
    }
    // Without an output the text becomes an error record carrying this file's line; the caller's
    // file and line survive only inside the text. With neither output nor list the text is
    // dropped.
    utIO_o* hOut = engineErrorOutputHandle.load();
    if (hOut != nullptr) {
        // One byte more than szText leaves room for the newline after a full 2047 characters.
        char szLine[kTraceTextSize + 1];
        std::snprintf(szLine, sizeof szLine, "%s\n", szText);
        (void)utIOWriteString(hOut, szLine);
    } else if (hErrList != nullptr) {
        (void)VP_ERR_FAIL(hErrList, VP_ERR_NULL_ARG, szText);
    }
    return iResult;
}
