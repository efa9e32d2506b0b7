// Error codes, error lists with traces, text providers and the formatted error line.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsem.h"
#include "utlist.h"

using namespace qvut_test;

namespace {

// Pins down the layout of error codes and the behaviour of the list that stores them. A code is
// the negated sum of number, sequence, type and severity, each in its own bits, so any failure is
// below zero. utErrSet makes a code and stores a record under it; utErrTrace, utErrGetRecord and
// utErrFormat later find the record by that code. Without a list a code is still made, with
// sequence 2047. Many expected values are written as whole codes, so a change of layout breaks
// them all.
TEST(ErrCode, MakeAndDecodeFields)
{
    int32_t i32Code = utErrMakeCode(0, 1, 2047, 0x4303);
    // Severity 1 gives 0x20000000, sequence 2047 gives 0x07FF0000 and the number 0x4303; the sum
    // 0x27FF4303 negated is 0xD800BCFD.
    EXPECT_EQ(static_cast<int32_t>(0xD800BCFD), i32Code);
    // Starts at 9, which no type can be, so the zero checked below must have been written by the
    // decoder.
    uint32_t ui32Type = 9, ui32Number = 0;
    EXPECT_EQ(2047, utErrDecode(i32Code, &ui32Type, &ui32Number));
    EXPECT_EQ(0u, ui32Type);
    EXPECT_EQ(0x4303u, ui32Number);
    EXPECT_EQ(1, utErrGetSeverity(i32Code));
    EXPECT_EQ(static_cast<int32_t>(0xD800B900), utErrMakeCode(0, 1, 2047, 0x4700));
    EXPECT_EQ(3, utErrGetSeverity(utErrMakeCode(3, 3, 5, 0x1234)));
}

TEST(ErrCode, FieldsSitAtTheirBits)
{
    // The first four cases set one field besides the number, or none, to its highest value. The
    // last mixes them: 2 << 27, 1 << 29, 5 << 16 and 13 add up to 0x3005000D.
    struct Case {
        uint32_t type, severity, sequence, number, positive;
    } cases[] = {
        {0, 0, 0, 0xFFFF, 0x0000FFFFu}, {0, 0, 2047, 1, 0x07FF0001u}, {3, 0, 0, 1, 0x18000001u},
        {0, 3, 0, 1, 0x60000001u},      {2, 1, 5, 13, 0x3005000Du},
    };
    for (const Case &c : cases) {
        int32_t i32Code = utErrMakeCode(c.type, c.severity, c.sequence, c.number);
        // The subtraction is done in unsigned arithmetic, where wrapping round is defined.
        EXPECT_EQ(static_cast<int32_t>(0u - c.positive), i32Code);
        uint32_t ui32Type = 9, ui32Number = 0;
        EXPECT_EQ(static_cast<int32_t>(c.sequence), utErrDecode(i32Code, &ui32Type, &ui32Number));
        EXPECT_EQ(c.type, ui32Type);
        EXPECT_EQ(c.number, ui32Number);
        EXPECT_EQ(static_cast<int32_t>(c.severity), utErrGetSeverity(i32Code));
    }
    EXPECT_STREQ("System", utErrTypeText[UT_ERR_TYPE_SYSTEM]);
    EXPECT_STREQ("Callback", utErrTypeText[UT_ERR_TYPE_CALLBACK]);
    EXPECT_STREQ("Fatal Error", utErrSeverityText[UT_ERR_SEV_FATAL]);
    EXPECT_STREQ("Failure", utErrSeverityText[UT_ERR_SEV_FAILURE]);
}

TEST(ErrCode, DecodeRejectsBadArguments)
{
    uint32_t ui32Type = 0, ui32Number = 0;
    // Only negative values are codes, so 5 is refused, as is 0 below. The result 0xD800B8FF is
    // itself a code, number 0x4701 with sequence 2047; being negative, it cannot be mistaken for a
    // decoded sequence, which runs from 0 to 2047.
    EXPECT_EQ(static_cast<int32_t>(0xD800B8FF), utErrDecode(5, &ui32Type, &ui32Number));
    EXPECT_EQ(static_cast<int32_t>(0xD800B8FE), utErrDecode(-5, nullptr, &ui32Number));
    EXPECT_EQ(static_cast<int32_t>(0xD800B8FD), utErrDecode(-5, &ui32Type, nullptr));
    EXPECT_EQ(static_cast<int32_t>(0xD800B8FF), utErrGetSeverity(0));
}

TEST(ErrCode, BaseName)
{
    // Both slash kinds separate directories, whatever the platform.
    EXPECT_STREQ("c.c", utBaseName("a/b\\c.c"));
    EXPECT_STREQ("name", utBaseName("name"));
    EXPECT_STREQ("", utBaseName(""));
    EXPECT_STREQ("Unknown file", utBaseName(nullptr));
}

// The global callback receives only the record and no context pointer, so a test has to collect
// through a global.
std::vector<utErrRecord_t> g_globalRecords;
void RecordGlobal(const utErrRecord_t *pRecord)
{
    g_globalRecords.push_back(*pRecord);
}

TEST(ErrCode, WithoutListOnlyTheGlobalCallbackSeesIt)
{
    int32_t i32Code = utErrSet(nullptr, 7, "x/y.cpp", 0, 1, 0x4001, "msg");
    EXPECT_EQ(2047u, SequenceOf(i32Code));
    g_globalRecords.clear();
    utErrSetGlobalCallback(RecordGlobal);
    i32Code = utErrSet(nullptr, 7, "x/y.cpp", 2, 1, 13, nullptr);
    // A value that is not an error passes through without reaching the callback, which is why two
    // records are expected below and not three.
    EXPECT_EQ(static_cast<int32_t>(42), utErrTrace(nullptr, 9, "z.cpp", 42, "not an error"));
    EXPECT_EQ(i32Code, utErrTrace(nullptr, 9, "z.cpp", i32Code, "up"));
    // Taken off before the assertions, since a failing ASSERT leaves the test at once and the
    // callback would stay set for later tests.
    utErrSetGlobalCallback(nullptr);
    ASSERT_EQ(2u, g_globalRecords.size());
    EXPECT_EQ(i32Code, g_globalRecords[0].i32Code);
    EXPECT_STREQ("y.cpp", g_globalRecords[0].pszFile);
    // A missing message reaches the callback as an empty string.
    EXPECT_STREQ("", g_globalRecords[0].pszMessage);
    EXPECT_EQ(2047, g_globalRecords[0].ui16Sequence);
    // The record reported for a trace carries sequence 0, although the code passed to utErrTrace
    // holds 2047.
    EXPECT_EQ(0, g_globalRecords[1].ui16Sequence);
    EXPECT_STREQ("up", g_globalRecords[1].pszMessage);
}

class ErrList : public ::testing::Test {
protected:
    TestContext ctx;
    int32_t Set(const char *pszMessage = nullptr, uint32_t ui32Number = 0x9001)
    {
        return utErrSet(ctx.hErr, 10, "src/mod.cpp", 0, 1, ui32Number, pszMessage);
    }
};

TEST_F(ErrList, SequencesStepByTwoAndWrap)
{
    // The sequences run 1, 3, 5 up to 2045 at i = 1023. The next step would give 2047, the value
    // used for codes made without a list; the count goes on at 0 instead and then through the even
    // numbers.
    for (uint32_t i = 1; i <= 1023; ++i) {
        ASSERT_EQ(2 * i - 1, SequenceOf(Set())) << i;
    }
    EXPECT_EQ(0u, SequenceOf(Set()));
    EXPECT_EQ(2u, SequenceOf(Set()));
    EXPECT_EQ(4u, SequenceOf(Set()));
}

TEST_F(ErrList, KeepsTheNewestMaxRecords)
{
    std::vector<int32_t> codes;
    for (int i = 0; i < 5; ++i) {
        codes.push_back(Set());
    }
    EXPECT_EQ(4, utErrGetCount(ctx.hErr));
    // Position 0 is the newest record: codes[4] comes first and codes[1] last. The return value is
    // the number of records, not 0.
    for (int pos = 0; pos < 4; ++pos) {
        int32_t i32Code = 0;
        EXPECT_EQ(4, utErrGetCode(ctx.hErr, pos, &i32Code));
        EXPECT_EQ(codes[4 - pos], i32Code);
    }
    utErrRecord_t *pRecord = nullptr;
    // The fifth record pushed out the first, so its code no longer finds anything.
    EXPECT_EQ(static_cast<int32_t>(0xD800B8F9), utErrGetRecord(ctx.hErr, codes[0], &pRecord));
    EXPECT_EQ(4, utErrClear(ctx.hErr));
    EXPECT_EQ(0, utErrGetCount(ctx.hErr));
}

TEST_F(ErrList, TraceAddsEntriesToTheRecordNewestFirst)
{
    int32_t i32Code = Set("first");
    EXPECT_EQ(i32Code, utErrTrace(ctx.hErr, 20, "a/caller.cpp", i32Code, "passed on"));
    EXPECT_EQ(i32Code, utErrTrace(ctx.hErr, 30, "top.cpp", i32Code, nullptr));
    utErrRecord_t *pRecord = nullptr;
    ASSERT_EQ(0, utErrGetRecord(ctx.hErr, i32Code, &pRecord));
    EXPECT_STREQ("mod.cpp", pRecord->pszFile);
    EXPECT_STREQ("first", pRecord->pszMessage);
    // Setting the error adds no trace entry of its own, so only the two utErrTrace calls count.
    ASSERT_EQ(2, utListSize(pRecord->hTraces));
    void *pItem = nullptr;
    ASSERT_EQ(1, utListGetItem(pRecord->hTraces, 1, &pItem));
    auto *pEntry = static_cast<utErrTraceEntry_t *>(pItem);
    EXPECT_EQ(30, pEntry->i32Line);
    EXPECT_STREQ("top.cpp", pEntry->pszFile);
    // Unlike a record, which gets an empty string, a trace entry keeps a missing message as null.
    EXPECT_EQ(nullptr, pEntry->pszMessage);
    ASSERT_EQ(2, utListGetItem(pRecord->hTraces, 2, &pItem));
    EXPECT_STREQ("caller.cpp", static_cast<utErrTraceEntry_t *>(pItem)->pszFile);
    EXPECT_STREQ("passed on", static_cast<utErrTraceEntry_t *>(pItem)->pszMessage);
}

TEST_F(ErrList, TraceOfAnUnknownCodeRecordsItAnew)
{
    // Built by hand, so the list holds no record for it, as with an error raised where no list was
    // at hand.
    int32_t i32Foreign = utErrMakeCode(2, 3, 2047, 0x4555);
    int32_t i32New = utErrTrace(ctx.hErr, 5, "f.cpp", i32Foreign, "seen late");
    // Type, number and severity carry over, but the new record gets a sequence from this list. A
    // caller has to go on with the returned code, because the old one finds no record.
    EXPECT_NE(i32Foreign, i32New);
    EXPECT_LT(i32New, 0);
    uint32_t ui32Type = 0, ui32Number = 0;
    utErrDecode(i32New, &ui32Type, &ui32Number);
    EXPECT_EQ(2u, ui32Type);
    EXPECT_EQ(0x4555u, ui32Number);
    EXPECT_EQ(3, utErrGetSeverity(i32New));
    EXPECT_EQ(1, utErrGetCount(ctx.hErr));
    EXPECT_EQ("seen late", NewestMessage(ctx.hErr));
}

TEST_F(ErrList, TraceOfANonNegativeCodeChangesNothing)
{
    // Zero and positive results come back untouched and store nothing, even with a message, so a
    // trace call can be wrapped round any result.
    EXPECT_EQ(0, utErrTrace(ctx.hErr, 5, "f.cpp", 0, "plain trace text"));
    EXPECT_EQ(17, utErrTrace(ctx.hErr, 5, "f.cpp", 17, nullptr));
    EXPECT_EQ(0, utErrGetCount(ctx.hErr));
}

int g_callbackCalls = 0;
int ClearingCallback(utErrList_o *hList, int32_t)
{
    ++g_callbackCalls;
    // The engine prints and clears the list while the record is being added.
    EXPECT_EQ(1, utErrGetCount(hList));
    EXPECT_EQ(1, utErrClear(hList));
    return 0;
}
int FailingCallback(utErrList_o *, int32_t)
{
    return -3;
}

TEST_F(ErrList, CallbackRunsUnderTheNestedLock)
{
    g_callbackCalls = 0;
    ASSERT_EQ(0, utErrSetCallback(ctx.hErr, ClearingCallback));
    int32_t i32Code = Set("cleared");
    // The caller still gets the error code, though its record is gone by then.
    EXPECT_LT(i32Code, 0);
    EXPECT_EQ(1, g_callbackCalls);
    EXPECT_EQ(0, utErrGetCount(ctx.hErr));
    ASSERT_EQ(0, utErrSetCallback(ctx.hErr, FailingCallback));
    // A negative callback result replaces the code that utErrSet would have returned.
    EXPECT_EQ(-3, Set());
    EXPECT_EQ(1, utErrGetCount(ctx.hErr));  // the record stays stored
    utErrSetCallback(ctx.hErr, nullptr);
}

int TextOf9000(uint32_t ui32Number, char *pszText, uint32_t ui32Size)
{
    snprintf(pszText, ui32Size, "text of %x", ui32Number);
    return 0;
}
int OtherText(uint32_t, char *pszText, uint32_t ui32Size)
{
    snprintf(pszText, ui32Size, "other");
    return 0;
}

TEST_F(ErrList, TextProvidersCoverBlocksOf4096)
{
    char szText[64];
    uint32_t ui32Type = 0, ui32Number = 0;
    int32_t i32Code = utErrMakeCode(0, 1, 7, 0x9ABC);
    char szShort[10];
    // Ten bytes hold nine characters and the terminator, so the text is cut rather than written
    // past the end. The return value is the sequence, 7.
    EXPECT_EQ(7, utErrGetText(ctx.hErr, i32Code, &ui32Type, &ui32Number, szShort, sizeof(szShort)));
    EXPECT_STREQ("Error cod", szShort);
    // Even without a list the code is decoded and the buffer gets a text that explains the lack.
    EXPECT_EQ(7, utErrGetText(nullptr, i32Code, &ui32Type, &ui32Number, szText, sizeof(szText)));
    EXPECT_STREQ("ErrList object handle is NULL; cannot retrieve error messages.", szText);

    EXPECT_EQ(0, utErrAddTextProvider(ctx.hErr, TextOf9000, 0x9000));
    // The second registration of the same function reports success but its block is ignored, so
    // 0x5001 gets the fallback text at the end of the test.
    EXPECT_EQ(0, utErrAddTextProvider(ctx.hErr, TextOf9000, 0x5000));  // already registered
    EXPECT_EQ(0, utErrAddTextProvider(ctx.hErr, OtherText, 0xA000));
    utErrGetText(ctx.hErr, i32Code, &ui32Type, &ui32Number, szText, sizeof(szText));
    EXPECT_STREQ("text of 9abc", szText);
    // 0x9FFF is the last number of the block that starts at 0x9000; 0xA000 already belongs to the
    // next provider.
    utErrGetText(ctx.hErr, utErrMakeCode(0, 1, 7, 0x9FFF), &ui32Type, &ui32Number, szText, sizeof(szText));
    EXPECT_STREQ("text of 9fff", szText);
    utErrGetText(ctx.hErr, utErrMakeCode(0, 1, 7, 0xA000), &ui32Type, &ui32Number, szText, sizeof(szText));
    EXPECT_STREQ("other", szText);
    utErrGetText(ctx.hErr, utErrMakeCode(0, 1, 7, 0x5001), &ui32Type, &ui32Number, szText, sizeof(szText));
    EXPECT_STREQ("Error code text not available.", szText);
}

TEST_F(ErrList, FormatBuildsOneLinePerRecord)
{
    // Type 2 is System, for which the formatter adds the runtime's text for the number, here
    // strerror(2).
    int32_t i32Code = utErrSet(ctx.hErr, 321, "dir/io.cpp", 2, 1, 2 /* ENOENT */, "fopen failed: check errno");
    char szText[500];
    EXPECT_EQ(static_cast<int32_t>(SequenceOf(i32Code)), utErrFormat(ctx.hErr, i32Code, szText, sizeof(szText)));
    int month = 0, day = 0, year = 0, hour = -1, minute = -1, second = -1, used = 0;
    // The time stamp changes with each run, so only its ranges are checked. %n stores how many
    // characters were consumed and does not count as a conversion, hence 6 results; the fixed text
    // starts at that offset.
    ASSERT_EQ(6, sscanf(szText, "%d/%d/%d %d:%d:%d %n", &month, &day, &year, &hour, &minute, &second, &used));
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 2020) << szText;
    std::string expected = "System Error [2h] in io.cpp line 321\nError code text not available.\n" +
                           std::string(strerror(2)) + "\nfopen failed: check errno";
    EXPECT_EQ(expected, std::string(szText + used)) << szText;

    int32_t i32Missing = utErrMakeCode(0, 1, 99, 0x9999);
    // On failure the buffer is filled as well, so a caller that prints it without looking at the
    // result shows which record was missing.
    EXPECT_EQ(static_cast<int32_t>(0xD800B8F9), utErrFormat(ctx.hErr, i32Missing, szText, sizeof(szText)));
    char szExpected[64];
    snprintf(szExpected, sizeof(szExpected), "error record %08x is not available.", static_cast<unsigned>(i32Missing));
    EXPECT_STREQ(szExpected, szText);
    EXPECT_EQ(static_cast<int32_t>(0xD800B8FB), utErrFormat(ctx.hErr, i32Code, nullptr, 10));
}

TEST_F(ErrList, AppDataAndTag)
{
    int value = 0;
    void *p = nullptr;
    EXPECT_EQ(0, utErrSetAppData(ctx.hErr, &value));
    EXPECT_EQ(0, utErrGetAppData(ctx.hErr, &p));
    EXPECT_EQ(&value, p);
    EXPECT_EQ(static_cast<int32_t>(0xD800BFF8), utErrGetAppData(ctx.hErr, nullptr));
    EXPECT_EQ('d', utErrGetMemoryTag(ctx.hErr));
    EXPECT_EQ(0, utErrLock(ctx.hErr));
    EXPECT_EQ(0, utErrUnlock(ctx.hErr));
}

TEST(ErrCreate, ChecksArgumentsInOrder)
{
    TestContext ctx(0, false);
    utErrList_o *hList = nullptr;
    // Zero-initialised, so its hMem is null and creation fails for want of a memory object.
    utUtilities_t noMem{};
    EXPECT_EQ(static_cast<int32_t>(0xD800BFFF), utErrCreate(&hList, nullptr, 4, 1));
    EXPECT_EQ(static_cast<int32_t>(0xD800BFFD), utErrCreate(nullptr, &ctx.engine, 4, 1));
    // 254 is the largest accepted number of records, as the successful call below shows.
    EXPECT_EQ(static_cast<int32_t>(0xD800B8FC), utErrCreate(&hList, &ctx.engine, 255, 1));
    EXPECT_EQ(static_cast<int32_t>(0xD800BFFE), utErrCreate(&hList, &noMem, 4, 1));
    ASSERT_EQ(0, utErrCreate(&hList, &ctx.engine, 254, 0));
    int32_t i32Code = utErrSet(hList, 1, "a.cpp", 0, 1, 0x9000, nullptr);
    utErrRecord_t *pRecord = nullptr;
    ASSERT_EQ(0, utErrGetRecord(hList, i32Code, &pRecord));
    // With the last argument 0 no trace list is made. Code that walks hTraces has to expect null,
    // while utErrTrace still returns the code.
    EXPECT_EQ(nullptr, pRecord->hTraces);
    EXPECT_EQ(i32Code, utErrTrace(hList, 2, "b.cpp", i32Code, "no traces kept"));
    EXPECT_EQ(0, utErrDestroy(hList));
}

}  // namespace
