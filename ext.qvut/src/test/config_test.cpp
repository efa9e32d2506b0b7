// Configuration-file reader: sections, entries, comments, escapes, limits and lookups of one key.
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsem.h"
#include "utconfig.h"
#include "utiocb.h"
#include "utlist.h"

using namespace qvut_test;

namespace {

// Drives the reader over file text held in memory, through the I/O object's memory callbacks. A
// test calls Use to put new text behind the I/O object and open it, then Read to collect a
// section's entries in hParams, and Params to compare them as plain strings. Failures are checked
// by the number inside the returned code and by the message left in the context's error list. The
// I/O object and the parameter list live for the whole test, so one test can go through several
// files.
class Config : public ::testing::Test {
protected:
    TestContext ctx;
    std::string text;
    utIOMemApp_t app{};
    utIO_o *hIO = nullptr;
    utList_o *hParams = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(0, utIOCreate(&hIO, &ctx.engine, &utIOMemCallBacks, 2, UT_IO_DATA_TEXT, &app));
        ASSERT_EQ(0, utListCreate(&hParams, &ctx.engine, 0, sizeof(utConfigParameter_t), nullptr, nullptr, nullptr,
                                  nullptr, utConfigFreeParameter));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, utListDestroy(hParams));
        EXPECT_EQ(0, utIODestroy(hIO));
    }
    void Use(std::string content)
    {
        // The text is kept in the member because app holds bare pointers into it. Assigning new
        // text may move the buffer, so all three fields are set again before the open.
        text = std::move(content);
        app.pBase = reinterpret_cast<unsigned char *>(&text[0]);
        // The capacity counts the string's terminating NUL, while pEnd stops before it. An empty
        // file therefore has a capacity of 1 and no data.
        app.ui32Capacity = static_cast<uint32_t>(text.size() + 1);
        app.pEnd = app.pBase + text.size();
        ASSERT_EQ(0, utIOOpen(hIO, UT_IO_MODE_READ));
    }
    // Use does not empty hParams, so entries of an earlier successful read can still be there; a
    // test that counts them must clear the list first.
    int32_t Read(const char *pszSection) { return utConfigReadSection(hIO, pszSection, hParams, &ctx.engine); }
    std::vector<std::pair<std::string, std::string>> Params()
    {
        std::vector<std::pair<std::string, std::string>> out;
        // List positions start at 1, not 0.
        for (int i = 1; i <= utListSize(hParams); ++i) {
            void *p = nullptr;
            utListGetItem(hParams, i, &p);
            auto *param = static_cast<utConfigParameter_t *>(p);
            out.emplace_back(param->pszName, param->pszValue);
        }
        return out;
    }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Message of the newest trace entry of the newest record.
std::string NewestTrace(utErrList_o *hErr)
{
    int32_t i32Code = 0;
    utErrRecord_t *pRecord = nullptr;
    void *pEntry = nullptr;
    // Records are addressed from 0 and list items from 1, and both begin with the newest. An empty
    // error list, a failed lookup and a trace without text all yield an empty string.
    if (utErrGetCode(hErr, 0, &i32Code) < 0 || utErrGetRecord(hErr, i32Code, &pRecord) < 0 ||
        utListGetItem(pRecord->hTraces, 1, &pEntry) < 0) {
        return "";
    }
    const char *pszMessage = static_cast<utErrTraceEntry_t *>(pEntry)->pszMessage;
    return pszMessage != nullptr ? pszMessage : "";
}

TEST_F(Config, ReadsTheEntriesOfOneSection)
{
    // The wanted header differs in case, has blanks inside the brackets and text after them, and
    // still matches "gyro". The line without '=' is dropped, the escaped '#' stays in the value
    // while an unescaped one starts a comment, and both "scale" entries are kept in file order.
    // Reading ends at [next], so x is not returned.
    Use("# vp.ini\n"
        "[other]\n"
        "a = 1\n"
        "[  GYRO ] trailing text\n"
        "  scale = 1.5   # a comment\n"
        "\toffset=-3\n"
        "noequals\n"
        "  # indented comment\n"
        "\n"
        "hash = a\\#b\n"
        "empty =\n"
        "scale = 2\n"
        "[next]\n"
        "x = 9\n");
    EXPECT_EQ(0, Read("gyro"));
    EXPECT_EQ((Pairs{{"scale", "1.5"}, {"offset", "-3"}, {"hash", "a#b"}, {"empty", ""}, {"scale", "2"}}), Params());
}

TEST_F(Config, NameAndValueLimits)
{
    std::string key31(31, 'k');
    // 4 + 36 gives 40 characters, of which "LONG" and 27 x's remain, 31 in all. Over-long names
    // and values are cut without an error.
    std::string key40 = "LONG" + std::string(36, 'x');
    std::string value300(300, 'v');
    Use("[s]\n" + key31 + " = a\n" + key40 + " = b\nv = " + value300 + "\n");
    EXPECT_EQ(0, Read("s"));
    Pairs params = Params();
    ASSERT_EQ(3u, params.size());
    EXPECT_EQ(key31, params[0].first);
    EXPECT_EQ(key40.substr(0, 31), params[1].first);  // a long key keeps its first 31 characters...
    EXPECT_EQ("b", params[1].second);                  // ...and its value
    EXPECT_EQ(std::string(255, 'v'), params[2].second);
}

TEST_F(Config, LineLengthLimit)
{
    Use("[s]\nk = " + std::string(345, 'a') + "\n");  // 349 characters and the newline
    EXPECT_EQ(0, Read("s"));
    // One character more makes 350 and the read fails. The text is looked for in the newest trace
    // entry, not in the record's own message.
    Use("[s]\nk = " + std::string(346, 'a') + "\n");
    EXPECT_LT(Read("s"), 0);
    EXPECT_EQ("Error reading config file", NewestTrace(ctx.hErr));
}

TEST_F(Config, MalformedHeaderAndMissingSection)
{
    Use("[broken\nk = v\n");
    EXPECT_EQ(UT_CONFIG_BAD_HEADER, NumberOf(Read("broken")));
    std::string name31(31, 'n');
    // The blank after '[' does not count towards the limit, so a name of exactly 31 characters is
    // accepted here.
    Use("[ " + name31 + "]\nk = v\n");
    EXPECT_EQ(0, Read(name31.c_str()));
    // Removes the entry that the successful read left behind; otherwise the size check after
    // reading [empty] would see it.
    EXPECT_EQ(0, utListDestroyItems(hParams, 1, 1));
    Use("[" + name31 + "x]\nk = v\n");  // no ']' within 31 characters
    EXPECT_EQ(UT_CONFIG_BAD_HEADER, NumberOf(Read(name31.c_str())));
    Use("[empty]\n[full]\nk = v\n");
    // A section that exists without entries is a success with nothing added, unlike a missing
    // section, which returns an error of severity 3.
    EXPECT_EQ(0, Read("empty"));
    EXPECT_EQ(0, utListSize(hParams));
    int32_t i32Result = Read("absent");
    EXPECT_EQ(UT_CONFIG_NOT_FOUND, NumberOf(i32Result));
    EXPECT_EQ(3, utErrGetSeverity(i32Result));
    EXPECT_EQ("no section [absent]", NewestMessage(ctx.hErr));
}

TEST_F(Config, AMalformedHeaderIsReportedWithItsLine)
{
    struct Case {
        std::string file;
        const char *section;
        std::string message;
    };
    const Case cases[] = {
        {"[broken\nk = v\n", "broken", "line 1: section header without ']': [broken"},
        {"# comment\n[a]\nk = v\n\n[VP SYS\n[b]\n", "b", "line 5: section header without ']': [VP SYS"},
        {"[a]\r\n  [dos\r\n", "z", "line 2: section header without ']': [dos"},
        {"[" + std::string(60, 'n') + "\n", "x", "line 1: section header without ']': [" + std::string(39, 'n')},
    };
    for (const Case &c : cases) {
        Use(c.file);
        EXPECT_EQ(UT_CONFIG_BAD_HEADER, NumberOf(Read(c.section))) << c.file;
        EXPECT_EQ(c.message, NewestMessage(ctx.hErr)) << c.file;
    }
    // A bad header after the wanted section is not read; the whole-file check finds it.
    Use("[a]\nk = v\n[b\n");
    EXPECT_EQ(0, Read("a"));
    EXPECT_EQ(UT_CONFIG_BAD_HEADER, NumberOf(utConfigCheck(hIO, &ctx.engine)));
    EXPECT_EQ("line 3: section header without ']': [b", NewestMessage(ctx.hErr));
    Use("# fine\n[a]\nk = v\n[b]\n");
    EXPECT_EQ(0, utConfigCheck(hIO, &ctx.engine));
}

// The whole-file check names each fault of a file that is not an engine file, with its line.
TEST_F(Config, TheWholeFileCheckNamesEveryFaultWithItsLine)
{
    struct Case {
        std::string file;
        uint32_t number;
        std::string message;
    };
    const Case cases[] = {
        {"", UT_CONFIG_EMPTY, "the file is empty"},
        {"# only a comment\nk = v\n", UT_CONFIG_EMPTY, "no section header in the file"},
        {"[a]\nk = " + std::string(345, 'x') + "\n[b]\nk = " + std::string(346, 'y') + "\n", UT_CONFIG_TOO_LONG,
         "line 4: longer than 349 characters"},
        {"[a]\nk = v\x01w\n", UT_CONFIG_NOT_TEXT, "line 2: not text (byte 0x01 in column 6)"},
        {"\x7f\x45\x4c\x46\x02\x01\n", UT_CONFIG_NOT_TEXT, "line 1: not text (byte 0x7F in column 1)"},
        {std::string("[a]\nk = v\0\n", 11), UT_CONFIG_NOT_TEXT, "line 2: not text (byte 0x00 in column 6)"},
        {"[a]\n[b\n", UT_CONFIG_BAD_HEADER, "line 2: section header without ']': [b"},
        // A section reader skips an entry without '='; the check names it.
        {"[a]\nk = v\n  bare words\r\n", UT_CONFIG_NO_VALUE, "line 3: entry without '=': bare words"},
        {"bare\n[a]\nk = v\n", UT_CONFIG_NO_VALUE, "line 1: entry without '=': bare"},
        // A byte that is not text says more of a file that is no configuration file at all.
        {"[a]\nbare\n\x01\n", UT_CONFIG_NOT_TEXT, "line 3: not text (byte 0x01 in column 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Use(c.file);
        EXPECT_EQ(c.number, NumberOf(utConfigCheck(hIO, &ctx.engine)));
        EXPECT_EQ(c.message, NewestMessage(ctx.hErr));
    }
    Use("[a]\r\nk = v\tw\r\n");  // tabs and a carriage return before the newline are text
    EXPECT_EQ(0, utConfigCheck(hIO, &ctx.engine));
}

TEST_F(Config, EveryHeaderAndEntryIsVisitedWithItsLine)
{
    Use("# head\n[VP System]\nGPS = Trimble GPS\n# note\n\n[Trimble GPS]\nVPBUFFERSIZE = fifty # words\n");
    std::vector<std::string> seen;
    // A lambda without captures converts to the plain function pointer the reader takes, so the
    // result vector has to travel through pContext.
    const auto visit = [](const char *pszSection, const char *pszKey, const char *pszValue, uint32_t ui32Line,
                          void *pContext) -> int32_t {
        std::string entry = std::to_string(ui32Line) + " [" + pszSection + "]";
        // A header is visited with a null key, which must be tested before key and value are
        // joined to the text.
        if (pszKey != nullptr) {
            entry += std::string(" ") + pszKey + "=" + pszValue;
        }
        static_cast<std::vector<std::string> *>(pContext)->push_back(entry);
        return 0;
    };
    EXPECT_EQ(0, utConfigForEachEntry(hIO, visit, &seen, &ctx.engine));
    EXPECT_EQ(seen, (std::vector<std::string>{"2 [VP System]", "3 [VP System] GPS=Trimble GPS", "6 [Trimble GPS]",
                                              "7 [Trimble GPS] VPBUFFERSIZE=fifty"}));
}

TEST_F(Config, GetValueFindsTheFirstEntryOfAKey)
{
    // Section and key are matched without regard to case. Reading the whole section would return
    // both Key entries, but a lookup stops at the first.
    Use("[A]\nKey = first\nkey = second\nbare\n[b]\nx = 1\n");
    char value[UT_CONFIG_VALUE_BUFFER];
    EXPECT_EQ(0, utConfigGetValue(hIO, "a", "KEY", value, &ctx.engine));
    EXPECT_STREQ("first", value);
    // The old content shows that a successful lookup of a key without '=' really writes an empty
    // string. Reading the section skips such a line instead.
    strcpy(value, "junk");
    EXPECT_EQ(0, utConfigGetValue(hIO, "a", "bare", value, &ctx.engine));
    EXPECT_STREQ("", value);
    // x exists only in [b], so a search within [a] must end at the next header.
    EXPECT_EQ(UT_CONFIG_NOT_FOUND, NumberOf(utConfigGetValue(hIO, "a", "x", value, &ctx.engine)));
    EXPECT_EQ("Could not find \"x\"", NewestMessage(ctx.hErr));
    EXPECT_EQ(UT_CONFIG_NOT_FOUND, NumberOf(utConfigGetValue(hIO, "c", "x", value, &ctx.engine)));
    // x is not in [a] either, so this also shows that the null buffer is reported before the
    // missing key.
    EXPECT_EQ(UT_CONFIG_NULL_VALUE, NumberOf(utConfigGetValue(hIO, "a", "x", nullptr, &ctx.engine)));
}

// A line reader that reports a whole line more than the reader's buffer holds.
int OverlongLine(utIO_o *, void *pBuffer, uint16_t ui16Max, uint8_t, void *)
{
    // Fills no more than the buffer holds, without a terminator, and only the returned count is
    // too large. A reader that used the count as an index would go past its buffer.
    memset(pBuffer, 'k', ui16Max);
    return ui16Max + 100;
}
// Reports success without moving, so a failed seek cannot be the error the test sees.
int SeekNowhere(utIO_o *, uint32_t, int32_t, void *) { return 0; }

TEST(ConfigCallbacks, ALineReaderThatReportsTooMuchFailsTheRead)
{
    TestContext ctx;
    // All callbacks but the two set below stay null, and the object is used without utIOOpen.
    utIOCallBacks_t cb{};
    cb.pfSetPosition = SeekNowhere;
    cb.pfReadToDelimiter = OverlongLine;
    utIO_o *hIO = nullptr;
    ASSERT_EQ(0, utIOCreate(&hIO, &ctx.engine, &cb, 1, UT_IO_DATA_TEXT, nullptr));
    utList_o *hParams = nullptr;
    ASSERT_EQ(0, utListCreate(&hParams, &ctx.engine, 0, sizeof(utConfigParameter_t), nullptr, nullptr, nullptr,
                              nullptr, utConfigFreeParameter));
    EXPECT_EQ(UT_ERR_READ_TOO_MUCH, NumberOf(utConfigReadSection(hIO, "vp", hParams, &ctx.engine)));
    char szValue[256];
    EXPECT_EQ(UT_ERR_READ_TOO_MUCH, NumberOf(utConfigGetValue(hIO, "vp", "key", szValue, &ctx.engine)));
    // Nothing of the rejected line may have been stored as an entry.
    EXPECT_EQ(0, utListSize(hParams));
    EXPECT_EQ(0, utListDestroy(hParams));
    EXPECT_EQ(0, utIODestroy(hIO));
}

TEST(ConfigCompare, SameLengthAndCaseInsensitive)
{
    // The result is a truth value, not an ordering as from strcmp: 1 means equal. "gyro" is a
    // prefix of "gyros" but the lengths differ, so they do not match.
    EXPECT_EQ(1, utConfigCompareNoCase("Gyro", "gYRO"));
    EXPECT_EQ(0, utConfigCompareNoCase("gyro", "gyros"));
    EXPECT_EQ(1, utConfigCompareNoCase("", ""));
}

}  // namespace
