// Test helpers of runtime images and record files: the blocks of a file's bytes and the bytes of
// a block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vp_test {

using Bytes = std::vector<uint8_t>;

struct FileBlock {
    uint8_t type = 0;
    uint8_t id = 0;
    Bytes payload;
    size_t at = 0;  ///< offset of the header
};

/// The blocks from `from` on (after the byte-order byte by default) up to a header of length 0.
inline std::vector<FileBlock> blocksOf(const Bytes& file, size_t from = 1)
{
    std::vector<FileBlock> out;
    size_t at = from;
    while (at + 4 <= file.size()) {
        uint16_t n = 0;
        std::memcpy(&n, &file[at + 2], 2);
        FileBlock b{file[at], file[at + 1], {}, at};
        if (at + 4 + n > file.size()) {
            break;
        }
        b.payload.assign(file.begin() + at + 4, file.begin() + at + 4 + n);
        out.push_back(b);
        if (n == 0) {
            break;
        }
        at += 4 + n;
    }
    return out;
}

/// A block's bytes: header {type, id, length} and the payload.
inline Bytes blockBytes(uint8_t type, uint8_t id, const Bytes& payload)
{
    Bytes b = {type, id, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

inline Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

}  // namespace vp_test
