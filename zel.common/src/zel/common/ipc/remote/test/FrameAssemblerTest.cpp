/*
 * Checks how a byte stream is cut back into frames, each sent as a four-byte length and a body.
 * The tests build streams by hand, feed them in chosen piece sizes and compare what the sink
 * recorded; idle tells whether a frame is still half received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zel/common/ipc/remote/FrameAssembler.h"
#include "zel/common/ipc/remote/WireFormat.h"

using namespace zel::common::ipc::impl;

namespace {

struct Recorder : FrameAssembler::Sink {
    std::vector<std::string> frames;
    void onFrame(const uint8_t* frame, uint32_t length) override {
        frames.emplace_back(reinterpret_cast<const char*>(frame), length);
    }
};

// The length counts the body alone: "abc" becomes a length of 3 and seven bytes in all.
std::string frame(const std::string& body) {
    std::string out(4, '\0');
    writeWord(reinterpret_cast<uint8_t*>(&out[0]), static_cast<uint32_t>(body.size()));
    return out + body;
}

// The last piece may be shorter: 2020 bytes in steps of 1000 go in as 1000, 1000 and 20. A step of
// 0 would never advance.
bool feed(FrameAssembler& a, const std::string& bytes, size_t step, Recorder& r) {
    for (size_t pos = 0; pos < bytes.size(); pos += step) {
        const size_t n = std::min(step, bytes.size() - pos);
        if (!a.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + pos, n, r)) return false;
    }
    return true;
}

}  // namespace

TEST(FrameAssembler, FramesComeOutWholeInAnySplit) {
    const std::string stream = frame("abc") + frame("") + frame(std::string(2000, 'x')) + frame("z");
    for (size_t step : {stream.size(), size_t{1}, size_t{3}, size_t{1000}}) {
        FrameAssembler a;
        Recorder r;
        ASSERT_TRUE(feed(a, stream, step, r));
        ASSERT_EQ(r.frames.size(), 3u) << "step " << step;  // the empty frame is skipped
        EXPECT_EQ(r.frames[0], "abc");
        EXPECT_EQ(r.frames[1], std::string(2000, 'x'));
        EXPECT_EQ(r.frames[2], "z");
        EXPECT_TRUE(a.idle());
    }
}

TEST(FrameAssembler, LengthsBeyondTheCapAreRefused) {
    struct Case {
        uint32_t length;
        bool accepted;
    };
    const Case cases[] = {
        {kMaxFrameLength, true},
        {kMaxFrameLength + 1, false},
        {0x80000000u, false},  // negative as a signed length
        {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        FrameAssembler a;
        Recorder r;
        uint8_t head[4];
        writeWord(head, c.length);
        // Only the length is fed, so an accepted one leaves the assembler waiting for its body,
        // while a refused one leaves it idle.
        EXPECT_EQ(a.feed(head, 4, r), c.accepted) << c.length;
        EXPECT_EQ(a.idle(), !c.accepted);
    }
}

TEST(FrameAssembler, ClearDropsAHalfReceivedFrame) {
    FrameAssembler a;
    Recorder r;
    // Six bytes are the length and "he"; without clear, the next frame's first three bytes would
    // complete "hello".
    ASSERT_TRUE(feed(a, frame("hello").substr(0, 6), 6, r));
    EXPECT_FALSE(a.idle());
    a.clear();
    ASSERT_TRUE(feed(a, frame("next"), 2, r));
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0], "next");
}
