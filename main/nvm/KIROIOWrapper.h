// The engine's runtime image kept in the key-value storage: an I/O wrapper whose file is a memory
// buffer, loaded from the key "rnfPayload" and stored back there when a write is closed.
#pragma once

#include "utiocb.h"
#include "veskcore/positioning/IVeskIOWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ara::log {
class Logger;
}

class Persistency;

class KIROIOWrapper : public veskcore::IVeskIOWrapper {
public:
    using Uint8 = veskcore::Uint8;
    using Uint16 = veskcore::Uint16;
    using Uint32 = veskcore::Uint32;
    using Sint32 = veskcore::Sint32;

    static constexpr const char* kPayloadKey = "rnfPayload";
    /// The write buffer's first size; it grows as an image needs, so an image is stored whole.
    static constexpr std::size_t kWriteBufferSize = 8192;
    static constexpr const char* kStoreFailedText = "Error in storing RNF data!";
    /// The error number of a close whose image was not stored.
    static constexpr std::uint16_t kStoreFailedNumber = 0x9010;

    /// `callbacks` are the memory-buffer callbacks of the utility library.
    KIROIOWrapper(Persistency* persistency, const utIOCallBacks_t& callbacks);
    ~KIROIOWrapper() override;

    /// Creates the I/O object over this wrapper.
    bool attach(bool binary, const utUtilities_t& utilities) override;
    /// Releases the I/O object.
    bool detach() override;
    void flush() override {}
    std::string getFileName() const override { return name; }
    /// Only while the storage allows writes: after the shutdown preparation a save is not tried.
    bool takesWrites() const override;

    /// Mode 1 reads the loaded image; any other mode writes into the write buffer.
    int open(utIO_o* hIO, Uint32 mode, Uint32 dataType) override;
    /// After a write the image is stored under "rnfPayload"; an error status when that fails.
    int close(utIO_o* hIO) override;
    int read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count) override;
    /// Grows the write buffer first when the bytes would not fit.
    int write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count) override;
    int setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset) override;
    int getPosition(utIO_o* hIO, Sint32* pPosition) override;
    int readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter) override;

    /// Takes the name and loads the stored image; true when one was loaded.
    bool setStoreName(std::string storeName);

    /// The memory context lies inside the current buffer.
    bool isContextInsideBuffer() const;
    bool wasOpened() const { return opened; }
    std::uint32_t getMode() const { return mode; }

private:
    void setContextToPayload();
    void prepareWriteBuffer();
    bool storeImage(std::uint32_t size);
    const std::vector<std::uint8_t>& currentBuffer() const { return mode == UT_IO_MODE_READ ? payload : writeBuffer; }

    std::uint32_t mode = UT_IO_MODE_READ;
    std::string name;
    Persistency* persistency;
    utIOCallBacks_t memory;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> writeBuffer;
    utIOMemApp_t context{};
    bool opened = false;
    ara::log::Logger& logger;
};
