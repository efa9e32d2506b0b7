/*
 * Checks the exact message engineFileFault gives for good and broken engine files. Each text is
 * written to a scratch file, opened through an IOWrapper and checked, and the returned string is
 * compared in full; an empty string means no fault. The fixture sets up the memory manager and
 * error list that the utilities carry into both calls.
 */
#include "veskcore/positioning/EngineFileCheck.h"

#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "uterr.h"
#include "utmemory.h"
#include "veskcore/positioning/IOWrapper.h"
#include "veskcore/positioning/StringUtil.h"

namespace veskcore {
namespace {

using test::ScratchDirectory;

const std::string kCore = "[VP SYS]\n[VP PL]\n[VP FL]\n[VP DIL]\n";

class EngineFileCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, utMemCreate(&utilities.hMem, &utilities, nullptr, 'c', 0, utMemDefaultAlloc, utMemDefaultFree,
                                 nullptr, nullptr));
        ASSERT_EQ(0, utErrCreate(&utilities.hErrList, &utilities, 4, 1));
    }
    // Undoes SetUp in reverse, so that the memory manager outlasts the error list.
    void TearDown() override
    {
        (void)utErrDestroy(utilities.hErrList);
        (void)utMemDestroy(utilities.hMem);
    }
    /// The fault of the file as the positioning tool would find it.
    std::string faultOf(const std::string& path)
    {
        IOWrapper file;
        const bool attached = file.setFileName(StringUtil::toWide(path)) && file.attach(false, utilities);
        // A failed attach passes a null handle on instead of failing the test, so the message
        // still comes from the function under test.
        std::string fault = engineFileFault(path, attached ? file.getIO() : nullptr, utilities);
        if (attached) {
            file.detach();
        }
        return fault;
    }

    ScratchDirectory scratch;
    // Value-initialised, so its handles are null until SetUp fills them.
    utUtilities_t utilities{};
};

// Each fault of an engine file is named once, with its line where it has one.
TEST_F(EngineFileCheckTest, EveryFaultIsNamedWithItsLine)
{
    struct Case {
        const char* what;
        std::string text;
        std::string fault;
    };
    // A number too long for 64 bits still counts as out of range, while '-5' counts as no number.
    // The random bytes need the explicit length 10 to keep their zero bytes, and the split literal
    // stops the hex escape from swallowing the E. The last text exceeds kEngineFileLimit by its 46
    // header characters.
    const Case cases[] = {
        {"valid", "[VP System]\nGPS = Trimble GPS\n" + kCore + "[Trimble GPS]\nVPBUFFERSIZE = 50\n", ""},
        {"empty", "", "the file is empty"},
        {"comments only", "# nothing\n\n", "no section header in the file"},
        {"no object section", kCore, "no section [VP System]"},
        {"unknown object", "[VP System]\nGPS = Nonexistent GPS\n" + kCore,
         "line 2: unknown object 'Nonexistent GPS' in section [VP System]"},
        {"not a number", "[VP System]\nGPS = Trimble GPS\n" + kCore + "[Trimble GPS]\nVPBUFFERSIZE = fifty\n",
         "line 8: VPBUFFERSIZE: 'fifty' is not a number"},
        {"negative", "[VP System]\nGPS = Trimble GPS\n" + kCore + "[Trimble GPS]\nVPBUFFERSIZE = -5\n",
         "line 8: VPBUFFERSIZE: '-5' is not a number"},
        {"out of range", "[VP System]\nGPS = Trimble GPS\n" + kCore + "[Trimble GPS]\nVPBUFFERSIZE = 100000\n",
         "line 8: VPBUFFERSIZE: 100000 is outside 1 to 32767"},
        {"zero", "[VP System]\nGPS = Trimble GPS\n" + kCore + "[Trimble GPS]\nvpbuffersize = 0\n",
         "line 8: vpbuffersize: 0 is outside 1 to 32767"},
        {"huge", "[VP System]\n" + kCore + "[X]\nVPBUFFERSIZE = 99999999999999999999\n",
         "line 7: VPBUFFERSIZE: 99999999999999999999 is outside 1 to 32767"},
        {"random bytes", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "line 1: not text (byte 0x7F in column 1)"},
        {"very long line", "[VP System]\n# " + std::string(5000, 'x') + "\n", "line 2: longer than 349 characters"},
        {"syntax", "[VP System]\nGPS = Trimble GPS\n\n[VP SYS\n", "line 4: section header without ']': [VP SYS"},
        {"no '='", "[VP System]\nGPS = Trimble GPS\nGPS Trimble GPS\n" + kCore,
         "line 3: entry without '=': GPS Trimble GPS"},
        {"larger than any engine file", "[VP System]\n" + kCore + std::string(kEngineFileLimit, '\n'),
         "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, since all of them use the same file name.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(faultOf(scratch.write("vp.ini", c.text)), c.fault);
    }
    EXPECT_EQ(faultOf(scratch.file("absent.ini")), "file not found");
    EXPECT_EQ(faultOf(scratch.file("")), "a folder, not a file");
    // This device never reaches an end, so the check has to give up at the limit rather than read
    // on.
    EXPECT_EQ(faultOf("/dev/zero"), "larger than 1048576 bytes");
}

}  // namespace
}  // namespace veskcore
