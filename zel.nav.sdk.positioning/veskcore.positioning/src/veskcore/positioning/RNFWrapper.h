// The RNF container over another wrapper: payload, optional header with generation, trailer, CRC-16.
#pragma once

#include <string>

#include "veskcore/positioning/FilterWrapper.h"

namespace veskcore {

/// Image layout: payload | header | generation (u32 LE) | trailer | CRC-16/XMODEM (u16 LE) over
/// every byte in front of it. Without generation the trailer follows the payload directly. An
/// image is verified when it is opened for reading and refused (0x900F) when its trailer or check
/// sum do not match; reads then stop at the payload end.
class RNFWrapper : public FilterWrapper {
public:
    /// Header and trailer of the running system: six zero bytes and "RNFG", six and "ENDOFRNF".
    static const std::string kDefaultHeader;
    static const std::string kDefaultTrailer;
    /// Bytes of the working buffer: header + 4 + trailer + 2 must fit.
    static constexpr std::size_t kBufferSize = 256;
    static constexpr Uint16 kImageRefused = 0x900F;
    static constexpr const char* kEpilogueFailed = "Writing epilogue failed";
    static constexpr const char* kInnerCloseFailed = "Closing underlying I/O wrapper failed";

    enum State : Uint32 { kClosed = 0, kReading = 1, kWriting = 2 };

    RNFWrapper(IVeskIOWrapper* inner, bool withGeneration, const std::string& header, const std::string& trailer);
    /// Writes the epilogue of an unfinished write.
    ~RNFWrapper() override;

    /// Empties the inner wrapper's target (opened for writing and closed again).
    bool resetTarget(const utUtilities_t* pUtilities);

    int open(utIO_o* hIO, Uint32 mode, Uint32 dataType) override;
    int close(utIO_o* hIO) override;
    int read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count) override;
    int write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count) override;
    int setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset) override;
    int getPosition(utIO_o* hIO, Sint32* pPosition) override;
    int readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter) override;
    void releaseIO() override;

    Uint32 getState() const { return m_State; }
    /// While reading: the payload bytes in front of the epilogue.
    Uint32 getPayloadLength() const { return m_PayloadLength; }

private:
    /// Checks trailer and check sum of the inner image and takes payload length and generation.
    int verify(utIO_o* hIO);
    /// The payload bytes left from the inner position; negative on failure.
    Sint32 bytesLeft();

    Uint32 m_State = kClosed;
    Uint32 m_PayloadLength = 0;
    Uint16 m_Crc = 0;
    std::string m_Trailer;
    std::string m_Header;
    bool m_bWithGeneration;
};

}  // namespace veskcore
