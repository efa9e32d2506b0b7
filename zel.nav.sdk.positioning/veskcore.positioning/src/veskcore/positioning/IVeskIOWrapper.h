// The I/O wrapper interface: an object that owns one engine I/O object and answers its callbacks.
#pragma once

#include <string>

#include "utio.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

/// The engine reads and writes files only through the I/O object of a wrapper; the wrapper's
/// identifier and generation travel with every runtime save and recording. Not locked.
class IVeskIOWrapper {
public:
    IVeskIOWrapper() = default;
    IVeskIOWrapper(const IVeskIOWrapper&) = delete;
    IVeskIOWrapper& operator=(const IVeskIOWrapper&) = delete;
    /// Destroys the I/O object when there is one.
    virtual ~IVeskIOWrapper();

    /// Makes the wrapper's I/O object (and whatever the implementation needs behind it).
    virtual bool attach(bool binary, const utUtilities_t& utilities) = 0;
    virtual bool detach() = 0;
    virtual void flush() = 0;
    virtual utIO_o* getIO() const { return m_pIO; }
    virtual void setWrapperId(Uint32 id) { m_WrapperId = id; }
    virtual Uint32 getWrapperId() const { return m_WrapperId; }
    virtual void setGeneration(Uint32 generation) { m_Generation = generation; }
    virtual Uint32 getGeneration() const { return m_Generation; }
    virtual std::string getFileName() const = 0;
    /// False while the store behind the wrapper refuses writes: a runtime save leaves it out.
    virtual bool takesWrites() const { return true; }

    // The callbacks of the I/O object; the handle is the utility library's and is not used.
    virtual int open(utIO_o* hIO, Uint32 mode, Uint32 dataType) = 0;
    virtual int close(utIO_o* hIO) = 0;
    virtual int read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count) = 0;
    virtual int write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count) = 0;
    virtual int setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset) = 0;
    virtual int getPosition(utIO_o* hIO, Sint32* pPosition) = 0;
    virtual int readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter) = 0;

    /// Destroys the I/O object (utIODestroy) and forgets it.
    virtual void releaseIO();

    /// False when an I/O object exists already; otherwise one over this wrapper's callbacks, file
    /// type 1, data type 2 (binary) or 1 (text).
    bool createIO(bool binary, const utUtilities_t& utilities);

private:
    utIO_o* m_pIO = nullptr;
    Uint32 m_WrapperId = 0;
    Uint32 m_Generation = 0;
};

}  // namespace veskcore
