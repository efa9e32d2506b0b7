/*
 * Pins down the frame a WireMessage builds and the two ways a transport can take it out. A frame
 * is a 4-byte length, a type byte, big-endian words, then an optional object index and an optional
 * payload; the length counts everything after itself. nextChunk with consumed lets a transport
 * write any number of bytes at a time, while takeNextPart hands out a whole part and counts it as
 * written. Both advance the same position, so they can be mixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zel/common/ipc/remote/WireFormat.h"
#include "zel/common/ipc/remote/WireMessage.h"

using namespace zel::common::ipc::impl;

namespace {

// Writes the message out in pieces of at most `step` bytes, as a transport would.
std::vector<uint8_t> drain(WireMessage& m, size_t step) {
    std::vector<uint8_t> out;
    const uint8_t* p = nullptr;
    size_t n = 0;
    // nextChunk only shows what is left of the current part; consumed moves on. `step` must not be
    // 0, or the loop would never advance.
    while (m.nextChunk(p, n)) {
        const size_t take = std::min(n, step);
        out.insert(out.end(), p, p + take);
        m.consumed(take);
    }
    return out;
}

}  // namespace

TEST(WireMessage, CallWithObjectAndPayloadHasItsLength) {
    WireMessage m(kMsgCall, 5);
    const char payload[] = "0123456789";
    m.setPayload(payload, 10);
    m.setObjectIndex(7);
    // The header is 4 + 1 + 5 * 4 = 25 bytes, and 25 + 4 + 10 = 39 for the frame; the length
    // leaves out its own 4 bytes, which gives 35.
    EXPECT_EQ(m.lengthField(), 35u);
    EXPECT_EQ(m.frameSize(), 25u + 4u + 10u);
    EXPECT_EQ(m.type(), kMsgCall);
}

TEST(WireMessage, WordsAreBigEndian) {
    WireMessage m(kMsgSend, 3);
    m.setWord(0, 0x01020304);
    m.setWord(2, 0xA0B0C0D0);
    const auto bytes = drain(m, 100);
    ASSERT_EQ(bytes.size(), 17u);
    // Word 1 was never set and goes out as zeros. The length is 13, the type byte and three words,
    // in a frame of 17 bytes.
    const std::vector<uint8_t> expected = {0, 0, 0, 13, kMsgSend, 1, 2, 3, 4, 0, 0, 0, 0, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(m.word(0), 0x01020304u);
}

TEST(WireMessage, AnyChunkingGivesTheSameFrame) {
    std::string payload(300, '\0');
    // Neighbouring bytes differ, so a piece that is lost, doubled or shifted changes the result.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    std::vector<uint8_t> reference;
    // The step of 1000 comes first, as it is larger than any part: its output becomes the
    // reference that the smaller steps must match.
    for (size_t step : {1000, 1, 2, 3, 5, 7, 64}) {
        WireMessage m(kMsgReply, 3);
        m.setWord(0, 99);
        m.setWord(1, 1);
        m.setWord(2, 2);
        m.setObjectIndex(0x11223344);
        m.setPayload(payload.data(), static_cast<uint32_t>(payload.size()));
        const auto bytes = drain(m, step);
        EXPECT_TRUE(m.isComplete());
        if (reference.empty()) {
            reference = bytes;
            ASSERT_EQ(bytes.size(), 17u + 4u + 300u);
            EXPECT_EQ(readWord(bytes.data()), 17u + 300u);
            // The object index follows the 17 header bytes, and the payload starts at 17 + 4 = 21.
            EXPECT_EQ(readWord(bytes.data() + 17), 0x11223344u);
            EXPECT_EQ(0, std::memcmp(bytes.data() + 21, payload.data(), payload.size()));
        } else {
            EXPECT_EQ(bytes, reference) << "step " << step;
        }
    }
}

TEST(WireMessage, ResetStartsAnEmptyFrameAndDisposeFreesTheBuffer) {
    WireMessage m(kMsgSend, 3);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[8]());
    // The raw pointer is taken before the move below, which leaves `buffer` null.
    m.setPayload(buffer.get(), 8);
    m.ownBuffer(std::move(buffer));
    m.dispose();
    m.reset(kMsgHello, 2);
    // The old payload no longer counts: one type byte and two words make 9, and 13 with the length
    // itself.
    EXPECT_EQ(m.lengthField(), 9u);
    EXPECT_FALSE(m.isComplete());
    EXPECT_EQ(drain(m, 4).size(), 13u);
}

// A transport that writes whole parts gets the header, the object index and the payload once each,
// in this order, skipping the parts a message does not have; the same bytes as any chunking.
TEST(WireMessage, WholePartsComeOnceEachInFrameOrder) {
    const char payload[] = "abcdefgh";
    struct Case {
        bool object;
        uint32_t payloadLength;
        std::vector<size_t> parts;
    };
    // Two words make a header of 4 + 1 + 8 = 13 bytes.
    const Case cases[] = {
        {false, 0, {13}},
        {true, 0, {13, 4}},
        {false, 8, {13, 8}},
        {true, 8, {13, 4, 8}},
    };
    for (const Case& c : cases) {
        WireMessage whole(kMsgSend, 2);
        WireMessage chunked(kMsgSend, 2);
        for (WireMessage* m : {&whole, &chunked}) {
            m->setWord(0, 5);
            m->setWord(1, 6);
            if (c.object) m->setObjectIndex(9);
            if (c.payloadLength != 0) m->setPayload(payload, c.payloadLength);
        }
        EXPECT_TRUE(whole.nothingWritten());
        std::vector<size_t> parts;
        std::vector<uint8_t> bytes;
        const uint8_t* p = nullptr;
        size_t n = 0;
        while (whole.takeNextPart(p, n)) {
            parts.push_back(n);
            bytes.insert(bytes.end(), p, p + n);
            EXPECT_FALSE(whole.nothingWritten());
        }
        EXPECT_EQ(parts, c.parts) << c.object << " " << c.payloadLength;
        EXPECT_TRUE(whole.isComplete());
        // The call that finds nothing left clears both outputs.
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(bytes, drain(chunked, 3)) << c.object << " " << c.payloadLength;
    }
}

// One byte written is enough to end "nothing written"; the next whole part is the rest of the
// part that was started, so no byte goes out twice.
TEST(WireMessage, APartStartedInChunksIsFinishedNotRepeated) {
    WireMessage m(kMsgHello, 2);
    const uint8_t* p = nullptr;
    size_t n = 0;
    ASSERT_TRUE(m.nextChunk(p, n));
    EXPECT_TRUE(m.nothingWritten());
    m.consumed(1);
    EXPECT_FALSE(m.nothingWritten());
    ASSERT_TRUE(m.takeNextPart(p, n));
    // The header has 13 bytes and one is already out.
    EXPECT_EQ(n, 12u);
    EXPECT_TRUE(m.isComplete());
    EXPECT_FALSE(m.takeNextPart(p, n));
    m.reset(kMsgHello, 2);
    EXPECT_TRUE(m.nothingWritten());
}
