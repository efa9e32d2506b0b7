#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zel/common/ipc/remote/MessageSource.h"
#include "zel/common/ipc/remote/TransmitBuffer.h"
#include "zel/common/ipc/remote/WireMessage.h"

using namespace zel::common::ipc;

namespace {

// Hands out queued frames in order, each until it is complete.
class Frames : public impl::MessageSource {
public:
    void add(uint8_t type, const std::string& payload) {
        m_payloads.push_back(payload);
        auto m = std::make_unique<impl::WireMessage>(type, 1);
        m->setPayload(m_payloads.back().data(), static_cast<uint32_t>(m_payloads.back().size()));
        m_messages.push_back(std::move(m));
    }
    impl::WireMessage* nextMessage() override {
        while (!m_messages.empty() && m_messages.front()->isComplete()) m_messages.pop_front();
        return m_messages.empty() ? nullptr : m_messages.front().get();
    }

private:
    std::deque<std::string> m_payloads;
    std::deque<std::unique_ptr<impl::WireMessage>> m_messages;
};

// Writes everything out, at most `limit` bytes a write; returns the sizes of the writes.
std::vector<size_t> writeAll(posix::TransmitBuffer& buffer, size_t limit, std::string& wire) {
    std::vector<size_t> writes;
    const uint8_t* data = nullptr;
    size_t length = 0;
    while (buffer.nextChunk(data, length)) {
        const size_t n = std::min(length, limit);
        wire.append(reinterpret_cast<const char*>(data), n);
        writes.push_back(n);
        buffer.sent(n);
    }
    return writes;
}

}  // namespace

TEST(TransmitBuffer, SmallFramesLeaveInFullWrites) {
    Frames frames;
    for (int i = 0; i < 100; ++i) frames.add(6, std::string(21, static_cast<char>('a' + i % 26)));  // 30-byte frames
    posix::TransmitBuffer buffer(frames);
    std::string wire;
    const auto writes = writeAll(buffer, 100000, wire);
    ASSERT_EQ(wire.size(), 3000u);
    EXPECT_EQ(writes, (std::vector<size_t>{1024, 1024, 952}));
    EXPECT_EQ(wire.substr(9, 21), std::string(21, 'a'));
    EXPECT_EQ(wire.substr(2979, 21), std::string(21, 'a' + 99 % 26));
}

TEST(TransmitBuffer, LargePayloadIsWrittenFromTheMessage) {
    Frames frames;
    frames.add(6, "x");
    frames.add(6, std::string(5000, 'L'));
    posix::TransmitBuffer buffer(frames);
    std::string wire;
    const auto writes = writeAll(buffer, 1500, wire);
    ASSERT_EQ(wire.size(), 10u + 9u + 5000u);
    // The small frame, the second header and the payload's start fill the area; the rest of the
    // payload goes out straight from the message, in the writer's pieces.
    EXPECT_EQ(writes, (std::vector<size_t>{1024, 1500, 1500, 995}));
    EXPECT_EQ(wire.substr(19), std::string(5000, 'L'));
}

TEST(TransmitBuffer, ClearDropsUnsentBytes) {
    Frames frames;
    frames.add(6, std::string(100, 'a'));
    posix::TransmitBuffer buffer(frames);
    const uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(buffer.nextChunk(data, length));
    buffer.sent(10);
    buffer.clear();
    EXPECT_FALSE(buffer.nextChunk(data, length));
}
