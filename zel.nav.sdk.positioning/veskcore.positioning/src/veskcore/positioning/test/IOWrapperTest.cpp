/*
 * Checks the I/O wrappers that stand behind the utIO calls. The file wrapper writes to a temporary
 * file and commits on close, and the RNF wrapper puts a payload into a checked container on top of
 * an inner wrapper. A further wrapper reduces repeated opens and closes to one, and the registry
 * finds pools and wrappers by id. In most cases a wrapper is attached, opened through its I/O
 * object, used, closed and detached, in that order. The filter wrappers run over a store in
 * memory, so a test can compare or damage the stored bytes directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryWrapper.h"
#include "ToolTestSupport.h"
#include "utio.h"
#include "veskcore/positioning/IOPoolRegistry.h"
#include "veskcore/positioning/IOWrapper.h"
#include "veskcore/positioning/MultiOpenCloseWrapper.h"
#include "veskcore/positioning/RNFWrapper.h"
#include "vptest/hostcontext.h"

namespace veskcore {
namespace {

using test::MemoryWrapper;
using test::ScratchDirectory;
using Bytes = std::vector<std::uint8_t>;

// Turns two digits into one byte, so "4142" gives 0x41 and 0x42. A last odd digit is ignored, and
// the bound i + 1 < size also holds for an empty text.
Bytes hex(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Reads items of one byte, so the returned count is a number of bytes. Zero and negative results
// both end the loop, and the text read up to then is returned.
std::string readAll(utIO_o* hIO)
{
    std::string out;
    char buffer[64];
    for (int32_t n = 0; (n = utIOReadBlock(hIO, buffer, 1, sizeof(buffer))) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

class WrapperTest : public ::testing::Test {
protected:
    uint32_t numberOf(int32_t code) const { return vptest::HostContext::numberOf(code); }

    vptest::HostContext host;
    // Refers to an object of host, so it must be declared after it: members are initialised in the
    // order of declaration.
    const utUtilities_t& utilities = host.utilities();
    MemoryWrapper memory;
};

// --- the file wrapper ---

TEST_F(WrapperTest, FileNameBounds)
{
    IOWrapper wrapper;
    EXPECT_FALSE(wrapper.setFileName(std::string()));
    // The accepted length is 1 to 255. A refused name leaves the earlier one as it was, here still
    // empty.
    EXPECT_FALSE(wrapper.setFileName(std::string(256, 'a')));
    EXPECT_EQ(wrapper.getFileName(), "");
    ASSERT_TRUE(wrapper.setFileName(std::string(255, 'b')));
    // The temporary name adds four characters: 255 + 4 = 259.
    EXPECT_EQ(wrapper.getTemporaryName().size(), 259u);
    EXPECT_FALSE(wrapper.setFileName(std::wstring(256, L'c')));
    EXPECT_EQ(wrapper.getFileName(), std::string(255, 'b'));
    // A refused name stops before the attach, so no I/O object is made.
    EXPECT_FALSE(wrapper.setFileNameAndAttach(L"", true, utilities));
    EXPECT_EQ(wrapper.getIO(), nullptr);
}

TEST_F(WrapperTest, FileWriteCommitsOnCloseAndReadFallsBackToTemporary)
{
    ScratchDirectory dir;
    IOWrapper wrapper;
    ASSERT_TRUE(wrapper.setFileName(dir.file("image")));
    ASSERT_TRUE(wrapper.attach(true, utilities));
    EXPECT_FALSE(wrapper.attach(true, utilities));  // one I/O object at a time

    // The old content shows where the write goes: it must survive until the close puts the new
    // data in its place.
    dir.write("image", "old");
    ASSERT_EQ(utIOOpen(wrapper.getIO(), UT_IO_MODE_WRITE), 0);
    EXPECT_TRUE(wrapper.isOpen());
    EXPECT_EQ(utIOWriteBlock(wrapper.getIO(), "new!", 1, 4), 4);
    EXPECT_EQ(dir.read("image"), "old");  // the target is untouched until the close
    ASSERT_EQ(utIOClose(wrapper.getIO()), 0);
    EXPECT_EQ(dir.read("image"), "new!");
    EXPECT_FALSE(dir.exists("image.tmp"));

    // Only the leftover of an interrupted write exists: a read opens it.
    IOWrapper other;
    ASSERT_TRUE(other.setFileName(dir.file("leftover")));
    dir.write("leftover.tmp", "partial");
    ASSERT_TRUE(other.attach(false, utilities));
    ASSERT_EQ(utIOOpen(other.getIO(), UT_IO_MODE_READ), 0);
    EXPECT_EQ(readAll(other.getIO()), "partial");
    EXPECT_EQ(utIOClose(other.getIO()), 0);
    EXPECT_TRUE(dir.exists("leftover.tmp"));  // a read commits nothing
    EXPECT_TRUE(other.detach());
    EXPECT_EQ(other.getIO(), nullptr);
}

TEST_F(WrapperTest, FileReleaseCommitsAnOpenWrite)
{
    ScratchDirectory dir;
    {
        IOWrapper wrapper;
        ASSERT_TRUE(wrapper.setFileName(dir.file("image")));
        ASSERT_TRUE(wrapper.attach(true, utilities));
        ASSERT_EQ(utIOOpen(wrapper.getIO(), UT_IO_MODE_WRITE), 0);
        // The file is left open, so the commit checked below has to come from the wrapper's
        // destructor.
        EXPECT_EQ(utIOWriteBlock(wrapper.getIO(), "abc", 1, 3), 3);
    }
    EXPECT_EQ(dir.read("image"), "abc");
    EXPECT_FALSE(dir.exists("image.tmp"));
}

TEST_F(WrapperTest, FileOpenOfMissingFileFails)
{
    ScratchDirectory dir;
    IOWrapper wrapper;
    ASSERT_TRUE(wrapper.setFileName(dir.file("missing")));
    ASSERT_TRUE(wrapper.attach(true, utilities));
    // Neither the file nor its temporary exists here, so the fallback for reads finds nothing
    // either.
    EXPECT_LT(utIOOpen(wrapper.getIO(), UT_IO_MODE_READ), 0);
    EXPECT_FALSE(wrapper.isOpen());
}

// --- the RNF container ---

class RNFTest : public WrapperTest {
protected:
    /// Writes payload with generation through a fresh RNF wrapper into the memory store.
    void writeImage(const std::string& payload, Uint32 generation)
    {
        // A wrapper of its own, detached at the end, leaves the memory store free for reader to
        // attach. A failed ASSERT leaves only this helper, not the calling test.
        RNFWrapper rnf(&memory, true, RNFWrapper::kDefaultHeader, RNFWrapper::kDefaultTrailer);
        ASSERT_TRUE(rnf.attach(true, utilities));
        rnf.setGeneration(generation);
        ASSERT_EQ(utIOOpen(rnf.getIO(), UT_IO_MODE_WRITE), 0);
        // An empty payload makes no write call at all, so the open and close alone must give a
        // complete image.
        if (!payload.empty()) {
            ASSERT_EQ(utIOWriteBlock(rnf.getIO(), payload.data(), 1, static_cast<uint32_t>(payload.size())),
                      static_cast<int32_t>(payload.size()));
        }
        ASSERT_EQ(utIOClose(rnf.getIO()), 0);
        EXPECT_TRUE(rnf.detach());
    }

    // Points to memory in the base fixture. Members of the derived class are destroyed first, so
    // the store outlives the reader.
    RNFWrapper reader{&memory, true, RNFWrapper::kDefaultHeader, RNFWrapper::kDefaultTrailer};
};

TEST_F(RNFTest, ImageBytesAreExact)
{
    // The empty payload leaves just the 30 bytes that the container adds.
    writeImage("", 0);
    EXPECT_EQ(memory.store, hex("000000000000524E464700000000000000000000454E444F46524E463676"));
    // A second write replaces the earlier image; nothing of it stays in the store.
    writeImage("AB", 7);
    const Bytes expected = hex("4142000000000000524E464707000000000000000000454E444F46524E46CCD7");
    EXPECT_EQ(memory.store, expected);
}

TEST_F(RNFTest, ReadBackVerifiesAndStopsAtThePayloadEnd)
{
    // 300 + 4 = 304 bytes, with the line break at index 300.
    const std::string payload = std::string(300, 'p') + "\nend";  // more than one 256-byte chunk
    writeImage(payload, 7);
    // writeImage() left 7 in the memory wrapper. Clearing it means that the 7 read below must come
    // from the image.
    memory.setGeneration(0);
    ASSERT_TRUE(reader.attach(true, utilities));
    ASSERT_EQ(utIOOpen(reader.getIO(), UT_IO_MODE_READ), 0);
    EXPECT_EQ(reader.getGeneration(), 7u);
    EXPECT_EQ(reader.getPayloadLength(), payload.size());
    EXPECT_EQ(readAll(reader.getIO()), payload);

    // The end is that of the payload, 304, and not that of the store, which is 30 bytes longer.
    ASSERT_EQ(utIOSetPosition(reader.getIO(), UT_IO_SEEK_END, 0), 0);
    int32_t position = -1;
    ASSERT_EQ(utIOGetPosition(reader.getIO(), &position), 0);
    EXPECT_EQ(position, static_cast<int32_t>(payload.size()));
    char c = 0;
    EXPECT_EQ(utIOReadBlock(reader.getIO(), &c, 1, 1), 0);

    // A delimiter read is bounded by the payload end too.
    ASSERT_EQ(utIOSetPosition(reader.getIO(), UT_IO_SEEK_START, 300), 0);
    char line[64] = {};
    // Index 300 holds the delimiter itself, which is counted, so the first call gives 1. The
    // second finds no delimiter and stops after the three bytes of "end" instead of running on
    // into the container's own bytes.
    EXPECT_EQ(utIOReadToDelimiter(reader.getIO(), line, sizeof(line), '\n'), 1);
    EXPECT_EQ(utIOReadToDelimiter(reader.getIO(), line, sizeof(line), '\n'), 3);

    // Writing while reading is refused, by the I/O object and by the wrapper itself.
    EXPECT_EQ(numberOf(utIOWriteBlock(reader.getIO(), "x", 1, 1)), 0x4504u);
    EXPECT_EQ(numberOf(reader.write(reader.getIO(), "x", 1, 1)), 0x4504u);
    ASSERT_EQ(utIOClose(reader.getIO()), 0);
    EXPECT_EQ(reader.getState(), RNFWrapper::kClosed);
}

TEST_F(RNFTest, DamagedImagesAreRefused)
{
    writeImage("payload", 3);
    const Bytes good = memory.store;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes flipped = good;
    // Index 2 lies within the seven payload bytes, so the trailer is intact and only the check sum
    // can tell.
    flipped[2] ^= 0x01;
    Bytes badTrailer = good;
    // The last two bytes are the check sum, so the third from the end is the last byte of the
    // trailer.
    badTrailer[badTrailer.size() - 3] = 'G';
    Bytes badCrc = good;
    badCrc.back() ^= 0x80;
    // Trailer and check sum take 14 + 2 = 16 bytes, so an image of 15 is too short to hold them.
    // Cutting off the final byte shifts both from where they are looked for.
    const Case cases[] = {
        {"payload byte flipped", flipped},
        {"trailer changed", badTrailer},
        {"check sum changed", badCrc},
        {"shorter than trailer and check sum", Bytes(good.end() - 15, good.end())},
        {"empty", Bytes()},
        {"truncated", Bytes(good.begin(), good.end() - 1)},
    };
    ASSERT_TRUE(reader.attach(true, utilities));
    for (const Case& c : cases) {
        memory.store = c.bytes;
        // A value that no image here contains, so any change to it would show that a refused image
        // had been used.
        memory.setGeneration(99);
        EXPECT_EQ(numberOf(utIOOpen(reader.getIO(), UT_IO_MODE_READ)), 0x900Fu) << c.what;
        EXPECT_EQ(reader.getState(), RNFWrapper::kClosed) << c.what;
        EXPECT_EQ(reader.getGeneration(), 99u) << c.what;  // taken only from a verified image
        // The write of the good image added one to both counters, so equal counts mean that each
        // accepted open was closed.
        EXPECT_EQ(memory.closes, memory.opens) << c.what;  // the inner wrapper was closed again
    }
}

TEST_F(RNFTest, ImageWithoutHeaderReadsAsGenerationZero)
{
    RNFWrapper plain(&memory, false, RNFWrapper::kDefaultHeader, RNFWrapper::kDefaultTrailer);
    ASSERT_TRUE(plain.attach(true, utilities));
    // Goes to the inner wrapper but not into the image, as this wrapper writes no header. The
    // reader must replace the 5 with 0.
    plain.setGeneration(5);
    ASSERT_EQ(utIOOpen(plain.getIO(), UT_IO_MODE_WRITE), 0);
    // 16 bytes are more than the 14 that header and generation take, so the reader finds payload
    // letters where a header would be.
    ASSERT_EQ(utIOWriteBlock(plain.getIO(), "abcdefghijklmnop", 1, 16), 16);
    ASSERT_EQ(utIOClose(plain.getIO()), 0);
    EXPECT_EQ(memory.store.size(), 16u + 14u + 2u);
    ASSERT_TRUE(plain.detach());

    ASSERT_TRUE(reader.attach(true, utilities));
    ASSERT_EQ(utIOOpen(reader.getIO(), UT_IO_MODE_READ), 0);
    EXPECT_EQ(reader.getGeneration(), 0u);
    EXPECT_EQ(reader.getPayloadLength(), 16u);
    EXPECT_EQ(readAll(reader.getIO()), "abcdefghijklmnop");
}

TEST_F(RNFTest, ModesAndStates)
{
    ASSERT_TRUE(reader.attach(true, utilities));
    EXPECT_FALSE(reader.attach(true, utilities));
    EXPECT_EQ(numberOf(utIOOpen(reader.getIO(), UT_IO_MODE_APPEND)), 0x4502u);
    // Still closed, since the append open was refused. Reading now gives the same number as a call
    // in the wrong direction.
    EXPECT_EQ(numberOf(reader.read(reader.getIO(), nullptr, 1, 1)), 0x4504u);
    ASSERT_EQ(utIOOpen(reader.getIO(), UT_IO_MODE_WRITE), 0);
    EXPECT_EQ(numberOf(reader.setPosition(reader.getIO(), UT_IO_SEEK_START, 0)), 0x4504u);
    EXPECT_EQ(utIOWriteBlock(reader.getIO(), "q", 1, 1), 1);
    // Detaching an unfinished write writes its epilogue.
    EXPECT_TRUE(reader.detach());
    EXPECT_FALSE(reader.detach());
    // One payload byte, 10 + 4 for header and generation, 14 for the trailer and 2 for the check
    // sum: 31 bytes.
    EXPECT_EQ(memory.store.size(), 1u + 10u + 4u + 14u + 2u);
    ASSERT_TRUE(reader.attach(true, utilities));
    // The open verifies the image, so it succeeds only if detach() wrote a valid end.
    EXPECT_EQ(utIOOpen(reader.getIO(), UT_IO_MODE_READ), 0);
}

TEST_F(RNFTest, ResetTargetEmptiesTheStore)
{
    writeImage("abc", 1);
    EXPECT_FALSE(reader.resetTarget(nullptr));
    ASSERT_TRUE(reader.resetTarget(&utilities));
    EXPECT_TRUE(memory.store.empty());
    // The reset must leave the inner wrapper detached, or the attach that follows would find it in
    // use.
    EXPECT_EQ(memory.getIO(), nullptr);
    ASSERT_TRUE(memory.attach(true, utilities));
    EXPECT_FALSE(reader.resetTarget(&utilities));  // the inner wrapper is in use
}

// --- open once, close once ---

TEST_F(WrapperTest, MultiOpenCloseOpensTheInnerWrapperOnce)
{
    memory.store = {1, 2, 3};
    MultiOpenCloseWrapper once(&memory);
    ASSERT_TRUE(once.attach(true, utilities));
    ASSERT_EQ(utIOOpen(once.getIO(), UT_IO_MODE_READ), 0);
    ASSERT_EQ(utIOOpen(once.getIO(), UT_IO_MODE_READ), 0);
    // Two opens on the outer object reach the inner wrapper as one, and the two closes below do
    // the same.
    EXPECT_EQ(memory.opens, 1);
    EXPECT_EQ(utIOClose(once.getIO()), 0);
    EXPECT_EQ(utIOClose(once.getIO()), 0);
    EXPECT_EQ(memory.closes, 1);
    // Opens the inner wrapper a second time, which is why its closes reach 2 after the detach.
    ASSERT_EQ(utIOOpen(once.getIO(), UT_IO_MODE_READ), 0);
    EXPECT_TRUE(once.detach());  // closes the open inner wrapper first
    EXPECT_EQ(memory.closes, 2);
    EXPECT_EQ(memory.getIO(), nullptr);

    memory.setGeneration(4);
    // Generation, wrapper id and file name belong to the inner wrapper; the outer one passes them
    // through.
    EXPECT_EQ(once.getGeneration(), 4u);
    once.setWrapperId(6);
    EXPECT_EQ(memory.getWrapperId(), 6u);
    EXPECT_EQ(once.getFileName(), "memory");
}

TEST(GenerationOrderTest, HigherFirstNullLast)
{
    MemoryWrapper a;
    MemoryWrapper b;
    a.setGeneration(5);
    b.setGeneration(0);
    // The function serves as a sort order: it must be false for equal elements, and a null pointer
    // ranks even behind generation 0.
    EXPECT_TRUE(FilterWrapper::generationBefore(&a, &b));
    EXPECT_FALSE(FilterWrapper::generationBefore(&b, &a));
    EXPECT_FALSE(FilterWrapper::generationBefore(&b, &b));  // equal: the order stays
    EXPECT_TRUE(FilterWrapper::generationBefore(&b, nullptr));
    EXPECT_FALSE(FilterWrapper::generationBefore(nullptr, &b));
}

// --- the registry ---

TEST(IOPoolRegistryTest, RegisterOnceLookUpRemove)
{
    IOPool first;
    IOPool second;
    ASSERT_TRUE(registerIOPool(&first, 2));
    // A taken id refuses the newcomer and keeps the first entry.
    EXPECT_FALSE(registerIOPool(&second, 2));
    EXPECT_EQ(getIOPool(2), &first);
    EXPECT_EQ(getIOPool(3), nullptr);
    // Removal hands the pointer back. The registry does not own the pools, which are local objects
    // here and must be out of it before the test ends.
    EXPECT_EQ(unregisterIOPool(2), &first);
    EXPECT_EQ(unregisterIOPool(2), nullptr);

    MemoryWrapper wrapper;
    EXPECT_EQ(getIOWrapper(kWrapperDILPlayback), nullptr);
    ASSERT_TRUE(registerIOWrapper(&wrapper, kWrapperDILPlayback));
    EXPECT_FALSE(registerIOWrapper(&wrapper, kWrapperDILPlayback));
    EXPECT_EQ(getIOWrapper(kWrapperDILPlayback), &wrapper);
    EXPECT_EQ(unregisterIOWrapper(kWrapperDILPlayback), &wrapper);
    EXPECT_EQ(getIOWrapper(kWrapperDILPlayback), nullptr);
}

}  // namespace
}  // namespace veskcore
