// Helpers of the remote-object tests: frames built by hand and a connection whose stream the test plays.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "zel/common/ipc/remote/Server.h"
#include "zel/common/ipc/remote/WireFormat.h"
#include "zel/common/ipc/remote/WireMessage.h"

namespace remotetest {

using zel::common::ipc::impl::readWord;
using zel::common::ipc::impl::writeWord;

/// A frame body: type byte, words, then payload (no length field).
inline std::string body(uint8_t type, std::initializer_list<uint32_t> words, const std::string& payload = "") {
    std::string out(1, static_cast<char>(type));
    for (uint32_t w : words) {
        char b[4];
        writeWord(reinterpret_cast<uint8_t*>(b), w);
        out.append(b, 4);
    }
    return out + payload;
}

/// The body with its length field, as it travels.
inline std::string framed(const std::string& frameBody) {
    std::string out(4, '\0');
    writeWord(reinterpret_cast<uint8_t*>(&out[0]), static_cast<uint32_t>(frameBody.size()));
    return out + frameBody;
}

inline uint32_t word(const std::string& frameBody, unsigned index) {
    return readWord(reinterpret_cast<const uint8_t*>(frameBody.data()) + 1 + 4 * index);
}

/// A connection whose byte stream is the test itself.
class PlayedServer : public zel::common::ipc::impl::Server {
public:
    ~PlayedServer() override { reset(); }

    void kickstartTransmitter() override { ++kicks; }
    void unknownMessage(const uint8_t* data, uint32_t length) override {
        unknown.emplace_back(reinterpret_cast<const char*>(data), length);
    }

    /// Everything the connection would write now, cut into frame bodies.
    std::vector<std::string> written() {
        std::string stream;
        while (zel::common::ipc::impl::WireMessage* m = nextMessage()) {
            const uint8_t* p = nullptr;
            size_t n = 0;
            if (!m->nextChunk(p, n)) break;
            stream.append(reinterpret_cast<const char*>(p), n);
            m->consumed(n);
        }
        std::vector<std::string> frames;
        size_t pos = 0;
        while (pos + 4 <= stream.size()) {
            const uint32_t length = readWord(reinterpret_cast<const uint8_t*>(stream.data()) + pos);
            frames.push_back(stream.substr(pos + 4, length));
            pos += 4 + length;
        }
        return frames;
    }

    bool feed(const std::string& frameBody) {
        const std::string bytes = framed(frameBody);
        return onData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    int kicks = 0;
    std::vector<std::string> unknown;
};

}  // namespace remotetest

