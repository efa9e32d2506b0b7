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
    const std::vector<uint8_t> expected = {0, 0, 0, 13, kMsgSend, 1, 2, 3, 4, 0, 0, 0, 0, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(m.word(0), 0x01020304u);
}

TEST(WireMessage, AnyChunkingGivesTheSameFrame) {
    std::string payload(300, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    std::vector<uint8_t> reference;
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
    m.setPayload(buffer.get(), 8);
    m.ownBuffer(std::move(buffer));
    m.dispose();
    m.reset(kMsgHello, 2);
    EXPECT_EQ(m.lengthField(), 9u);
    EXPECT_FALSE(m.isComplete());
    EXPECT_EQ(drain(m, 4).size(), 13u);
}
