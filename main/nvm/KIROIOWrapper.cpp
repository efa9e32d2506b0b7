/*
 * Serves the ut library's IO calls from memory and keeps the image in persistency. setStoreName()
 * loads the stored payload, open() points the shared context at that payload or at a fresh write
 * buffer, and the calls in between hand the context to the memory callbacks. close() after writing
 * stores what was written under the payload key, so the image reaches the storage only there.
 */
#include "nvm/KIROIOWrapper.h"

#include "persistency/Persistency.h"

#include "ara/log/logging.h"
#include "uterr.h"

#include <utility>

namespace {
constexpr const char* kWrapperContextId = "KIOW";
constexpr const char* kWrapperContextDescription = "KIROIOWrapper class own context";
}  // namespace

KIROIOWrapper::KIROIOWrapper(Persistency* persistency, const utIOCallBacks_t& callbacks)
    : persistency(persistency),
      memory(callbacks),
      logger(ara::log::CreateLogger(kWrapperContextId, kWrapperContextDescription))
{
}

KIROIOWrapper::~KIROIOWrapper()
{
    // Released in the body, while the buffers, the context and the logger still exist.
    releaseIO();
}

bool KIROIOWrapper::attach(bool binary, const utUtilities_t& utilities)
{
    return createIO(binary, utilities);
}

bool KIROIOWrapper::detach()
{
    releaseIO();
    return true;
}

void KIROIOWrapper::setContextToPayload()
{
    mode = UT_IO_MODE_READ;
    // An empty payload gives null pointers and capacity 0. The context points into the vector, so
    // it must be set again whenever the payload is replaced.
    unsigned char* start = payload.empty() ? nullptr : payload.data();
    context.ui32Capacity = static_cast<std::uint32_t>(payload.size());
    context.pBase = start;
    context.pCursor = start;
    context.pEnd = start == nullptr ? nullptr : start + payload.size();
}

void KIROIOWrapper::prepareWriteBuffer()
{
    mode = UT_IO_MODE_WRITE;
    // Also brings a buffer that grew during an earlier write back to its starting size, filled
    // with zeros.
    writeBuffer.assign(kWriteBufferSize, 0);
    context.ui32Capacity = static_cast<std::uint32_t>(writeBuffer.size());
    context.pBase = writeBuffer.data();
    context.pCursor = writeBuffer.data();
    context.pEnd = writeBuffer.data();  // nothing written yet
}

bool KIROIOWrapper::takesWrites() const
{
    return persistency == nullptr || persistency->isStoringAllowed();
}

int KIROIOWrapper::open(utIO_o* hIO, Uint32 openMode, Uint32 dataType)
{
    const std::uint32_t previous = mode;
    // Every mode other than reading is prepared as writing.
    if (openMode == UT_IO_MODE_READ) {
        setContextToPayload();
    } else {
        prepareWriteBuffer();
    }
    const int result = memory.pfOpen(hIO, openMode, dataType, &context);
    if (result != 0) {
        // close() decides by the mode whether to store, so a failed open must not leave the new
        // one behind.
        mode = previous;
        return result;
    }
    opened = true;
    return 0;
}

int KIROIOWrapper::close(utIO_o* hIO)
{
    bool stored = true;
    if (mode == UT_IO_MODE_WRITE) {
        Sint32 position = 0;
        // The size of the image is the cursor's position, read before the stream is closed: at
        // position 1200 the first 1200 bytes are stored. An unknown or negative position counts as
        // 0, which storeImage() refuses.
        const bool known = memory.pfGetPosition(hIO, &position, &context) == 0 && position >= 0;
        stored = storeImage(known ? static_cast<std::uint32_t>(position) : 0);
        if (!stored) {
            logger.LogError() << kStoreFailedText;
        }
    }
    // Closed even when storing failed; the storing error then takes precedence over this result.
    const int closed = memory.pfClose(hIO, &context);
    if (!stored) {
        // The writer learns that its image did not reach the storage: its save has failed.
        return UT_ERR_SET(hIO == nullptr ? nullptr : hIO->utilities.hErrList, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_ERROR,
                          kStoreFailedNumber, kStoreFailedText);
    }
    return closed;
}

bool KIROIOWrapper::storeImage(std::uint32_t size)
{
    // An empty image is refused, so it never replaces the one already stored.
    if (size == 0 || persistency == nullptr) {
        return false;
    }
    std::vector<std::uint8_t> image(writeBuffer.begin(), writeBuffer.begin() + size);
    return persistency->controlledSaveBinaryData(image, kPayloadKey);
}

int KIROIOWrapper::read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count)
{
    return memory.pfRead(hIO, pBuffer, size, count, &context);
}

// Makes room before the memory callback writes, by doubling the buffer until the data fits. With
// 100 bytes, the cursor at 90 and 10 items of 4 bytes, 130 are needed and the buffer grows to 200.
int KIROIOWrapper::write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count)
{
    if (mode == UT_IO_MODE_WRITE && context.pBase == writeBuffer.data() && context.ui8Open) {
        const std::size_t cursor = static_cast<std::size_t>(context.pCursor - context.pBase);
        const std::size_t end = static_cast<std::size_t>(context.pEnd - context.pBase);
        // Calculated in 64 bits, since size times count can exceed 32. A need beyond UINT32_MAX
        // leaves the buffer as it is.
        const std::uint64_t needed = cursor + std::uint64_t{size} * count;
        if (needed > writeBuffer.size() && needed <= UINT32_MAX) {
            std::size_t grown = writeBuffer.size();
            while (grown < needed) {
                grown *= 2;
            }
            writeBuffer.resize(grown > UINT32_MAX ? static_cast<std::size_t>(needed) : grown, 0);
            context.ui32Capacity = static_cast<std::uint32_t>(writeBuffer.size());
            // Resizing may move the bytes, so the pointers are rebuilt from the offsets taken
            // before it.
            context.pBase = writeBuffer.data();
            context.pCursor = context.pBase + cursor;
            context.pEnd = context.pBase + end;
        }
    }
    return memory.pfWrite(hIO, pData, size, count, &context);
}

int KIROIOWrapper::setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset)
{
    return memory.pfSetPosition(hIO, origin, offset, &context);
}

int KIROIOWrapper::getPosition(utIO_o* hIO, Sint32* pPosition)
{
    return memory.pfGetPosition(hIO, pPosition, &context);
}

int KIROIOWrapper::readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter)
{
    return memory.pfReadToDelimiter(hIO, pBuffer, maximum, delimiter, &context);
}

// Gives whether there is a payload to read. The name does not select the image: the key is the
// same for each name.
bool KIROIOWrapper::setStoreName(std::string storeName)
{
    name = std::move(storeName);
    if (persistency != nullptr) {
        if (std::optional<std::vector<std::uint8_t>> image = persistency->controlledReadBinaryData(kPayloadKey)) {
            payload = std::move(*image);
        }
    }
    setContextToPayload();
    return !payload.empty();
}

bool KIROIOWrapper::isContextInsideBuffer() const
{
    const std::vector<std::uint8_t>& buffer = currentBuffer();
    if (buffer.empty()) {
        return true;
    }
    const unsigned char* first = buffer.data();
    const unsigned char* last = first + buffer.size();
    const auto inside = [&](const unsigned char* p) { return p != nullptr && p >= first && p < last; };
    // pEnd lies one past the last byte, so the byte before it is tested: in a buffer of 10 bytes
    // pEnd may be first + 10. The cursor may stand at pEnd, as it does once everything is read.
    return inside(context.pBase) && (context.pCursor == context.pEnd || inside(context.pCursor)) &&
           context.pEnd != nullptr && inside(context.pEnd - 1);
}
