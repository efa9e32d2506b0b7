/*
 * Adds a checked epilogue to whatever another wrapper stores. Opening for writing starts a running
 * check sum that write extends; close then appends header and generation (if wanted), trailer and
 * check sum. Opening for reading runs verify over the whole inner image first, which fixes the
 * payload length that later reads and end-relative seeks are bounded by. The state set by open
 * decides which calls are accepted, and close or a failed verify returns it to kClosed.
 */
#include "veskcore/positioning/RNFWrapper.h"

#include <cerrno>
#include <cstring>

#include "utcrc.h"
#include "uterr.h"

namespace veskcore {

namespace {

constexpr std::size_t kGenerationBytes = 4;
constexpr std::size_t kCrcBytes = 2;

// Accepts a null hIO, as resetTarget has no I/O object at hand; the report then carries no error
// list.
int refuse(utIO_o* hIO, Uint32 number)
{
    return UT_ERR_SET(hIO != nullptr ? hIO->utilities.hErrList : nullptr, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR,
                      number, nullptr);
}

// Reads errno at the time of the call, so nothing that could change it may run between the failing
// operation and this.
int systemFailure(utErrList_o* hErr, const char* text)
{
    return UT_ERR_SET(hErr, UT_ERR_TYPE_SYSTEM, UT_ERR_SEV_ERROR, static_cast<uint32_t>(errno) & 0xFFFFu, text);
}

// Shifts instead of copying memory, so the stored order does not depend on the host: 0x01020304 is
// written as 04 03 02 01.
void putLE32(unsigned char* p, Uint32 value)
{
    for (std::size_t i = 0; i < kGenerationBytes; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

Uint32 getLE32(const unsigned char* p)
{
    return static_cast<Uint32>(p[0]) | static_cast<Uint32>(p[1]) << 8 | static_cast<Uint32>(p[2]) << 16 |
           static_cast<Uint32>(p[3]) << 24;
}

}  // namespace

// Both texts contain zero bytes, so they must be handled by size and memcmp, never as C strings.
// Their sizes are 10 and 14 bytes.
const std::string RNFWrapper::kDefaultHeader = std::string(6, '\0') + "RNFG";
const std::string RNFWrapper::kDefaultTrailer = std::string(6, '\0') + "ENDOFRNF";

RNFWrapper::RNFWrapper(IVeskIOWrapper* inner, bool withGeneration, const std::string& header,
                       const std::string& trailer)
    : FilterWrapper(inner), m_Trailer(trailer), m_Header(header), m_bWithGeneration(withGeneration)
{
}

RNFWrapper::~RNFWrapper()
{
    // Has to run here, because header, trailer and check sum are destroyed once this destructor
    // ends and the epilogue needs them.
    RNFWrapper::releaseIO();
}

int RNFWrapper::open(utIO_o* hIO, Uint32 mode, Uint32 dataType)
{
    // The epilogue must fit the working buffer.
    const bool fits = m_Header.size() + kGenerationBytes + m_Trailer.size() + kCrcBytes <= kBufferSize;
    // With the defaults 10 + 4 + 14 + 2 = 30 bytes are needed. The generation is counted even when
    // it is switched off. Since verify and close both use buffers of this size without checking
    // again, this test is what keeps their copies in bounds.
    if ((mode != UT_IO_MODE_READ && mode != UT_IO_MODE_WRITE) || !fits) {
        return refuse(hIO, UT_IO_BAD_ARGUMENT);
    }
    const int result = FilterWrapper::open(hIO, mode, dataType);
    if (result < 0) {
        return result;
    }
    m_PayloadLength = 0;
    m_Crc = 0;
    if (mode == UT_IO_MODE_WRITE) {
        m_State = kWriting;
        return 0;
    }
    m_State = kReading;
    const int verified = verify(hIO);
    // The inner I/O is already open at this point, so it is closed again here, and kClosed keeps
    // releaseIO from closing a second time.
    if (verified < 0) {
        m_State = kClosed;
        m_PayloadLength = 0;
        (void)utIOClose(innerIO());
    }
    return verified;
}

// Works from the end of the image to its start: trailer, then check sum, then generation. The
// payload length is set only after the check sum matched, and success leaves the inner position at
// 0 for the first read.
int RNFWrapper::verify(utIO_o* hIO)
{
    utIO_o* inner = innerIO();
    const std::size_t t = m_Trailer.size();
    const std::size_t h = m_Header.size();
    unsigned char buffer[kBufferSize];
    const Sint32 tail = static_cast<Sint32>(t + kCrcBytes);

    // The end: trailer and check sum. An image shorter than those is refused before the seek.
    if (utIOSetPosition(inner, UT_IO_SEEK_END, 0) < 0) {
        return refuse(hIO, kImageRefused);
    }
    Sint32 end = 0;
    if (utIOGetPosition(inner, &end) < 0 || end < tail) {
        return refuse(hIO, kImageRefused);
    }
    // Everything in front of the trailer, still including a possible header and generation. For
    // 100 payload bytes with the default epilogue, end is 130, tail is 16 and this is 114.
    const Uint32 provisional = static_cast<Uint32>(end - tail);
    if (utIOSetPosition(inner, UT_IO_SEEK_START, static_cast<Sint32>(provisional)) < 0 ||
        utIOReadBlock(inner, buffer, 1, static_cast<Uint32>(tail)) != tail ||
        std::memcmp(buffer, m_Trailer.data(), t) != 0) {
        return refuse(hIO, kImageRefused);
    }
    const Uint16 stored = static_cast<Uint16>(buffer[t] | buffer[t + 1] << 8);

    // The check sum over everything in front of it.
    if (utIOSetPosition(inner, UT_IO_SEEK_START, 0) < 0) {
        return refuse(hIO, kImageRefused);
    }
    Uint16 crc = 0;
    // Goes through the image in buffer-sized pieces, carrying crc from one to the next: 600 bytes
    // are read as 256, 256 and 88. An image of trailer and check sum alone skips the loop.
    for (Uint32 remaining = provisional; remaining > 0;) {
        const Uint32 chunk = remaining < kBufferSize ? remaining : static_cast<Uint32>(kBufferSize);
        const int32_t got = utIOReadBlock(inner, buffer, 1, chunk);
        if (got != static_cast<int32_t>(chunk)) {
            return refuse(hIO, kImageRefused);
        }
        crc = utCRC16(buffer, chunk, crc);
        remaining -= chunk;
    }
    // The buffer has been overwritten by now, but the trailer was compared above, so the member
    // holds the same bytes.
    crc = utCRC16(m_Trailer.data(), static_cast<uint32_t>(t), crc);
    if (crc != stored) {
        return refuse(hIO, kImageRefused);
    }

    // The generation, when the header stands in front of it.
    m_PayloadLength = provisional;
    Uint32 generation = 0;
    const std::size_t block = h + kGenerationBytes;
    // The length test must come first, as provisional - block is unsigned and would wrap. In the
    // example block is 14, giving a payload of 100 and the generation at offset 110. A missing
    // header is no error: the image then counts as payload up to the trailer, with generation 0.
    if (m_bWithGeneration && provisional >= block &&
        utIOSetPosition(inner, UT_IO_SEEK_START, static_cast<Sint32>(provisional - block)) >= 0 &&
        utIOReadBlock(inner, buffer, 1, static_cast<Uint32>(block)) == static_cast<int32_t>(block) &&
        std::memcmp(buffer, m_Header.data(), h) == 0) {
        m_PayloadLength = static_cast<Uint32>(provisional - block);
        generation = getLE32(buffer + h);
    }
    setGeneration(generation);
    return utIOSetPosition(inner, UT_IO_SEEK_START, 0);
}

Sint32 RNFWrapper::bytesLeft()
{
    Sint32 position = 0;
    const int result = utIOGetPosition(innerIO(), &position);
    if (result < 0) {
        return result;
    }
    // setPosition does not clamp, so the position may lie behind the payload; that counts as
    // nothing left.
    if (position < 0 || static_cast<Uint32>(position) >= m_PayloadLength) {
        return 0;
    }
    return static_cast<Sint32>(m_PayloadLength - static_cast<Uint32>(position));
}

int RNFWrapper::read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count)
{
    if (m_State != kReading) {
        return refuse(hIO, UT_IO_BAD_MODE);
    }
    const Sint32 left = bytesLeft();
    if (left <= 0 || size == 0) {
        return left < 0 ? left : 0;
    }
    // Only whole items are delivered: with 60 bytes left and a size of 16, at most 3 items are
    // read. The size test above also protects this division.
    const Uint32 fitting = static_cast<Uint32>(left) / size;
    const Uint32 items = count < fitting ? count : fitting;
    return items == 0 ? 0 : utIOReadBlock(innerIO(), pBuffer, size, items);
}

int RNFWrapper::readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter)
{
    if (m_State != kReading) {
        return refuse(hIO, UT_IO_BAD_MODE);
    }
    const Sint32 left = bytesLeft();
    if (left <= 0) {
        return left < 0 ? left : 0;
    }
    // The narrowing cast cannot lose bits, as it is taken only when left is below a 16-bit
    // maximum.
    const Uint16 bounded = static_cast<Uint32>(left) < maximum ? static_cast<Uint16>(left) : maximum;
    return utIOReadToDelimiter(innerIO(), pBuffer, bounded, delimiter);
}

int RNFWrapper::setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset)
{
    if (m_State != kReading) {
        return refuse(hIO, UT_IO_BAD_MODE);
    }
    // The inner end lies behind the epilogue, so end-relative seeks are turned into absolute ones:
    // payload 100 and offset -10 give position 90.
    if (origin == UT_IO_SEEK_END) {
        return utIOSetPosition(innerIO(), UT_IO_SEEK_START, static_cast<Sint32>(m_PayloadLength) + offset);
    }
    return utIOSetPosition(innerIO(), origin, offset);
}

int RNFWrapper::getPosition(utIO_o* hIO, Sint32* pPosition)
{
    if (m_State != kReading) {
        return refuse(hIO, UT_IO_BAD_MODE);
    }
    return utIOGetPosition(innerIO(), pPosition);
}

int RNFWrapper::write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count)
{
    if (m_State != kWriting) {
        return refuse(hIO, UT_IO_BAD_MODE);
    }
    const int32_t written = utIOWriteBlock(innerIO(), pData, size, count);
    // Sums only the items the inner I/O took, so after a short write the check sum still matches
    // what was stored.
    if (written >= 0) {
        m_Crc = utCRC16(pData, size * static_cast<Uint32>(written), m_Crc);
    }
    return written;
}

int RNFWrapper::close(utIO_o* hIO)
{
    if (m_State == kClosed) {
        return 0;
    }
    if (m_State == kWriting) {
        unsigned char epilogue[kBufferSize];
        std::size_t n = 0;
        if (m_bWithGeneration) {
            std::memcpy(epilogue, m_Header.data(), m_Header.size());
            n = m_Header.size();
            putLE32(epilogue + n, getGeneration());
            n += kGenerationBytes;
        }
        std::memcpy(epilogue + n, m_Trailer.data(), m_Trailer.size());
        n += m_Trailer.size();
        // Continues the sum of the written payload over the epilogue, giving the value verify
        // computes when it starts from 0 at the first byte.
        const Uint16 crc = utCRC16(epilogue, static_cast<uint32_t>(n), m_Crc);
        epilogue[n++] = static_cast<unsigned char>(crc & 0xFFu);
        epilogue[n++] = static_cast<unsigned char>(crc >> 8);
        // Cleared so that a failure below does not report a value left by an earlier call.
        errno = 0;
        const int32_t written = utIOWriteBlock(innerIO(), epilogue, 1, static_cast<uint32_t>(n));
        // A short write counts as failure too. The inner I/O is still closed, and the write
        // failure is returned rather than the result of that close.
        if (written != static_cast<int32_t>(n)) {
            const int failure = systemFailure(hIO->utilities.hErrList, kEpilogueFailed);
            (void)utIOClose(innerIO());
            m_State = kClosed;
            m_PayloadLength = 0;
            return failure;
        }
    }
    const int result = utIOClose(innerIO());
    m_State = kClosed;
    m_PayloadLength = 0;
    return result;
}

void RNFWrapper::releaseIO()
{
    // Closes this wrapper's own I/O object, not the inner one, so that an open write gets its
    // epilogue. This must precede the base class call, which releases the I/O.
    if (m_State != kClosed) {
        (void)utIOClose(getIO());
    }
    FilterWrapper::releaseIO();
}

bool RNFWrapper::resetTarget(const utUtilities_t* pUtilities)
{
    if (pUtilities == nullptr) {
        (void)refuse(nullptr, UT_IO_BAD_ARGUMENT);
        return false;
    }
    IVeskIOWrapper* inner = getInner();
    // The inner wrapper must not have an I/O object yet. attach is tried last, so one already in
    // use is left untouched; after a successful attach, each way out below calls detach.
    if (inner == nullptr || inner->getIO() != nullptr || !inner->attach(true, *pUtilities)) {
        (void)refuse(nullptr, UT_IO_BAD_MODE);
        return false;
    }
    if (utIOOpen(inner->getIO(), UT_IO_MODE_WRITE) < 0) {
        (void)inner->detach();
        return false;
    }
    if (utIOClose(inner->getIO()) < 0) {
        (void)inner->detach();
        return false;
    }
    if (!inner->detach()) {
        (void)systemFailure(pUtilities->hErrList, kInnerCloseFailed);
        return false;
    }
    return true;
}

}  // namespace veskcore
