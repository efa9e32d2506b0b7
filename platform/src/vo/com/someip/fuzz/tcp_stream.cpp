// Fuzz target: a TCP connection's reads and framing. The first byte picks the message limit, the
// rest is cut into pieces (a length byte, then that many bytes) written one by one to the far end
// of a stream socket, each followed by a read; then the far end closes. The messages read must be
// exactly the whole messages the stream begins with, each within the limit, and a stream whose
// length fields go wrong must end in a fault with nothing after it.
#include "vo/com/someip/tcp_socket.h"
#include "vo/com/someip/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace vo::com::someip;
using Message = std::vector<std::uint8_t>;

/// The whole messages at the start of `stream` and whether a length field breaks it first.
struct Expected {
    std::vector<Message> messages;
    bool fault = false;
};

Expected frame(const std::vector<std::uint8_t>& stream, std::size_t limit)
{
    Expected out;
    std::size_t at = 0;
    while (stream.size() - at >= 8) {
        const std::size_t length = wire::read32(stream.data() + at + 4);
        if (length < kLengthCountedHeader || length + 8 > limit) {
            out.fault = true;
            return out;
        }
        if (stream.size() - at < length + 8) {
            return out;
        }
        out.messages.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                  stream.begin() + static_cast<std::ptrdiff_t>(at + length + 8));
        at += length + 8;
    }
    return out;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t limit = kHeaderSize + std::size_t{data[0]} * 4;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return 0;
    }
    Tcp_connection connection(ends[0], limit);
    std::vector<std::uint8_t> written;
    std::vector<Message> messages;
    Fault fault = Fault::kNone;
    auto result = Tcp_connection::Read_result::kOpen;
    std::size_t at = 1;
    while (at < size && result == Tcp_connection::Read_result::kOpen) {
        const std::size_t piece = std::min<std::size_t>(data[at], size - at - 1);
        ++at;
        if (piece > 0 && ::write(ends[1], data + at, piece) != static_cast<ssize_t>(piece)) {
            break;
        }
        written.insert(written.end(), data + at, data + at + piece);
        at += piece;
        result = connection.read(messages, fault);
    }
    ::shutdown(ends[1], SHUT_WR);
    for (int i = 0; i < 1000 && result == Tcp_connection::Read_result::kOpen; ++i) {
        result = connection.read(messages, fault);
    }
    ::close(ends[1]);

    const Expected expected = frame(written, limit);
    check(result != Tcp_connection::Read_result::kOpen);
    check(messages == expected.messages);
    check((result == Tcp_connection::Read_result::kFault) == expected.fault);
    check(expected.fault == (fault != Fault::kNone));
    for (const Message& m : messages) {
        check(m.size() <= limit && read_header(m.data()).message_size() == m.size());
    }
    return 0;
}
