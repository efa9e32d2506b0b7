// Fuzz target: the map matcher's record blocks as playback meets them (byte-order byte, then header
// and payload pairs): markers, sync frames and PL records. A marker read whole is written back to
// the same bytes; a sync frame matches exactly when its first eight bytes are the pattern.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzcontext.h"
#include "utio.h"
#include "vptest/memoryio.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplio.h"

namespace {

// A refused marker is a valid outcome and ends the check; an accepted one must have moved the read
// pointer over the whole block, and is then written out and compared.
void checkMarkerRoundTrip(PL* pPL, const vp_fuzz::Utilities& context, const uint8_t* pBlock, uint16_t ui16Length,
                          uint8_t ui8Swap)
{
    const uint8_t* p = pBlock;
    uint32_t ui32Stamp = 0;
    int32_t i32Gps = 0;
    if (vpPLReadFilePLMarker(pPL, &p, ui16Length, ui8Swap, &ui32Stamp, &i32Gps) < 0) {
        return;
    }
    if (p != pBlock + ui16Length) {
        std::abort();
    }
    uint32_t ui32Recorded = 0;
    // Copied with memcpy because offset 1 is not aligned for a 32-bit read.
    std::memcpy(&ui32Recorded, pBlock + 1, sizeof ui32Recorded);
    // The writer gets no swap flag, so a swapped block cannot be expected back byte for byte.
    // Blocks of another length or with a zero in this field are left out of the comparison as
    // well.
    if (ui8Swap != 0 || ui16Length != PL_MARKER_SIZE || ui32Recorded == 0) {
        return;
    }
    vptest::MemoryIO io(context.utilities, 64);
    if (utIOOpen(io.handle(), UT_IO_MODE_WRITE) < 0) {
        std::abort();
    }
    // The matcher only borrows the handle for this one write.
    pPL->recordFile = io.handle();
    if (vpPLWriteFilePLMarker(pPL, i32Gps, ui32Stamp) < 0) {
        std::abort();
    }
    // The matcher outlives this call while io does not, so a handle left here would dangle at the
    // next input.
    pPL->recordFile = nullptr;
    (void)utIOClose(io.handle());
    const std::vector<uint8_t> written = io.content();
    // The output is a block header followed by the marker; of the header only the size is checked.
    if (written.size() != VP_HEADER_SIZE + PL_MARKER_SIZE ||
        std::memcmp(written.data() + VP_HEADER_SIZE, pBlock, PL_MARKER_SIZE) != 0) {
        std::abort();
    }
}

void checkSync(PL* pPL, const uint8_t* pBlock, uint16_t ui16Length, uint8_t ui8Swap)
{
    const uint8_t* p = pBlock;
    const int r = vpPLReadSyncFrame(pPL, &p, ui16Length, ui8Swap);
    // The length is tested first, so a short block, or an empty one with a null pBlock, is never
    // compared. The swap flag plays no part in the expected result.
    const bool bMatch = ui16Length >= PL_SYNC_FRAME_SIZE && std::memcmp(pBlock, PL_SYNC_PATTERN, PL_SYNC_FRAME_SIZE) == 0;
    // Both directions count: a missed pattern fails just like a false match. The read pointer may
    // stop early but must not pass the block's end.
    if ((r == 0) != bMatch || p > pBlock + ui16Length) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vp_fuzz::Utilities context;
    // Built once and reused, so state left by one input is still there for the next. It is created
    // on context's utilities, which is why context is declared first and, as a static, destroyed
    // last.
    static PL* pPL = [] {
        static PL pl(nullptr);
        if (vpPLCreate(&pl, &context.utilities, nullptr, VP_PL_SECTION_NAME) < 0) {
            std::abort();
        }
        return &pl;
    }();
    if (size < 1) {
        return 0;
    }
    const uint8_t ui8Swap = data[0] != 0 ? 1 : 0;
    size_t pos = 1;
    while (pos + VP_HEADER_SIZE <= size) {
        VPHeader header{};
        (void)vpMemReadHeader(data + pos, &header, ui8Swap);
        pos += VP_HEADER_SIZE;
        // size - pos cannot wrap, as the loop condition left room for the header. A length
        // reaching past the input ends the walk, since no later header could be located.
        if (header.ui16Length > size - pos) {
            break;
        }
        // A copy of exactly the block, so that a read past it is seen.
        const std::vector<uint8_t> block(data + pos, data + pos + header.ui16Length);
        // Null stands for an empty payload. Markers skip that case because their check reads the
        // block itself; the other two readers are called with null and length 0.
        const uint8_t* pBlock = block.empty() ? nullptr : block.data();
        switch (header.ui8Type) {
        case VP_BLOCK_PL_MARKER:
            if (pBlock != nullptr) {
                checkMarkerRoundTrip(pPL, context, pBlock, header.ui16Length, ui8Swap);
            }
            break;
        case VP_BLOCK_PL_SYNC_FRAME:
            checkSync(pPL, pBlock, header.ui16Length, ui8Swap);
            break;
        case VP_BLOCK_PL_DB_CHANGE:
            (void)vpPLReadDBChange(pPL, pBlock, ui8Swap, header.ui16Length);
            break;
        // Unknown types are stepped over by their length, so the blocks behind them are still
        // reached.
        default:
            break;
        }
        pos += header.ui16Length;
    }
    return 0;
}
