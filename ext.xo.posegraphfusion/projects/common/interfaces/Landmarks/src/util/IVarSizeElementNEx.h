// One element of a serialised media buffer: it knows its size and where its data lives, and
// never copies that data itself.
#pragma once

#include <cstdint>

namespace util {

class IVarSizeElementNEx {
public:
    IVarSizeElementNEx() = default;
    IVarSizeElementNEx(const IVarSizeElementNEx&) = delete;
    IVarSizeElementNEx& operator=(const IVarSizeElementNEx&) = delete;
    virtual ~IVarSizeElementNEx() = default;

    virtual bool isValid() = 0;
    virtual void invalidate() = 0;
    /// Back to no data, still valid.
    virtual void clear() = 0;
    /// Bytes of the element's data.
    virtual std::uint64_t getSize() = 0;
    /// Writing side: the element's data is to live at buffer.
    virtual void placeAt(std::uint8_t* buffer) = 0;
    /// Reading side: the element's data lives at buffer and takes size bytes.
    virtual void attach(std::uint8_t* buffer, std::uint64_t size) = 0;
};

}  // namespace util
