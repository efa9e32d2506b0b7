/*
 * Bridges the C callbacks of a utIO object to the virtual methods of a wrapper. createIO hands the
 * library a static callback table together with the wrapper's own address; each callback casts
 * that address back and forwards its arguments. The wrapper must therefore outlive its I/O object,
 * which releaseIO or the destructor destroys.
 */
#include "veskcore/positioning/IVeskIOWrapper.h"

#include "uterr.h"

namespace veskcore {

namespace {

/// The wrapper behind a callback; null when the object carries none.
IVeskIOWrapper* wrapperOf(void* pApp)
{
    // The cast is valid only because createIO passes this as an IVeskIOWrapper pointer; a void
    // pointer must be turned back into the same type it came from.
    return static_cast<IVeskIOWrapper*>(pApp);
}

int noWrapper()
{
    // Returned by each callback in place of a virtual call through a null pointer.
    return UT_ERR_SET(nullptr, UT_ERR_TYPE_CALLBACK, UT_ERR_SEV_ERROR, UT_IO_BAD_APPDATA, nullptr);
}

int openCallback(utIO_o* hIO, uint32_t mode, uint32_t dataType, void* pApp)
{
    IVeskIOWrapper* p = wrapperOf(pApp);
    return p != nullptr ? p->open(hIO, mode, dataType) : noWrapper();
}

int closeCallback(utIO_o* hIO, void* pApp)
{
    IVeskIOWrapper* p = wrapperOf(pApp);
    return p != nullptr ? p->close(hIO) : noWrapper();
}

int readCallback(utIO_o* hIO, void* pBuffer, uint32_t size, uint32_t count, void* pApp)
{
    IVeskIOWrapper* p = wrapperOf(pApp);
    return p != nullptr ? p->read(hIO, pBuffer, size, count) : noWrapper();
}

int writeCallback(utIO_o* hIO, const void* pBuffer, uint32_t size, uint32_t count, void* pApp)
{
    IVeskIOWrapper* p = wrapperOf(pApp);
    return p != nullptr ? p->write(hIO, pBuffer, size, count) : noWrapper();
}

int getPositionCallback(utIO_o* hIO, int32_t* pPosition, void* pApp)
{
    IVeskIOWrapper* p = wrapperOf(pApp);
    return p != nullptr ? p->getPosition(hIO, pPosition) : noWrapper();
}

int setPositionCallback(utIO_o* hIO, uint32_t origin, int32_t offset, void* pApp)
{
    IVeskIOWrapper* p = wrapperOf(pApp);
    return p != nullptr ? p->setPosition(hIO, origin, offset) : noWrapper();
}

int readToDelimiterCallback(utIO_o* hIO, void* pBuffer, uint16_t maximum, uint8_t delimiter, void* pApp)
{
    IVeskIOWrapper* p = wrapperOf(pApp);
    return p != nullptr ? p->readToDelimiter(hIO, pBuffer, maximum, delimiter) : noWrapper();
}

// Filled by position, so the order must match the fields of utIOCallBacks_t. Note that getPosition
// comes before setPosition here, the reverse of the class declaration.
const utIOCallBacks_t kCallBacks = {openCallback,        closeCallback,       readCallback,           writeCallback,
                                    getPositionCallback, setPositionCallback, readToDelimiterCallback};

constexpr uint32_t kFileType = 1;

}  // namespace

// Subclass parts are already gone at this point, so a subclass with an open file has to close it
// in its own destructor, as IOWrapper does.
IVeskIOWrapper::~IVeskIOWrapper()
{
    if (m_pIO != nullptr) {
        (void)utIODestroy(m_pIO);
        m_pIO = nullptr;
    }
}

void IVeskIOWrapper::releaseIO()
{
    if (m_pIO != nullptr) {
        (void)utIODestroy(m_pIO);
        // Clearing the pointer makes a repeated release harmless and lets createIO succeed again.
        m_pIO = nullptr;
    }
}

bool IVeskIOWrapper::createIO(bool binary, const utUtilities_t& utilities)
{
    // A second object would overwrite the pointer to the first and leak it; call releaseIO before
    // creating anew.
    if (m_pIO != nullptr) {
        return false;
    }
    // A local handle keeps m_pIO null when creation fails, so nothing half made is destroyed
    // later.
    utIO_o* hIO = nullptr;
    const int32_t result = utIOCreate(&hIO, &utilities, &kCallBacks, kFileType,
                                      binary ? UT_IO_DATA_BINARY : UT_IO_DATA_TEXT, this);
    if (result < 0) {
        return false;
    }
    m_pIO = hIO;
    return true;
}

}  // namespace veskcore
