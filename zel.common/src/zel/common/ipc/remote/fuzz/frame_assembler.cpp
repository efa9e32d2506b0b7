// Fuzz target: a received byte stream cut into frames, once whole and once in small pieces (the
// first byte gives their size). Both give the same frames; the frames framed again give them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zel/common/ipc/remote/FrameAssembler.h"
#include "zel/common/ipc/remote/WireFormat.h"

namespace {

using zel::common::ipc::impl::FrameAssembler;

class Frames : public FrameAssembler::Sink {
public:
    void onFrame(const uint8_t* frame, uint32_t length) override
    {
        frames.emplace_back(reinterpret_cast<const char*>(frame), length);
    }

    std::vector<std::string> frames;
};

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

/// Feeds the stream in pieces of `piece` bytes; false when the assembler refused a length.
bool feedInPieces(FrameAssembler& assembler, const uint8_t* data, size_t n, size_t piece, Frames& sink)
{
    for (size_t pos = 0; pos < n; pos += piece) {
        if (!assembler.feed(data + pos, std::min(piece, n - pos), sink)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 32;
    const uint8_t* stream = data + 1;
    const size_t n = size - 1;

    FrameAssembler whole;
    Frames wholeFrames;
    const bool wholeAccepted = whole.feed(stream, n, wholeFrames);

    FrameAssembler pieces;
    Frames pieceFrames;
    const bool piecesAccepted = feedInPieces(pieces, stream, n, piece, pieceFrames);
    check(wholeAccepted == piecesAccepted);
    check(wholeFrames.frames == pieceFrames.frames);
    check(whole.idle() == pieces.idle());

    std::string again;
    for (const std::string& frame : wholeFrames.frames) {
        check(!frame.empty() && frame.size() <= zel::common::ipc::impl::kMaxFrameLength);
        uint8_t length[zel::common::ipc::impl::kLengthFieldSize];
        zel::common::ipc::impl::writeWord(length, static_cast<uint32_t>(frame.size()));
        again.append(reinterpret_cast<const char*>(length), sizeof length);
        again += frame;
    }
    FrameAssembler reframed;
    Frames reframedFrames;
    check(reframed.feed(reinterpret_cast<const uint8_t*>(again.data()), again.size(), reframedFrames));
    check(reframedFrames.frames == wholeFrames.frames);
    check(reframed.idle());
    return 0;
}
