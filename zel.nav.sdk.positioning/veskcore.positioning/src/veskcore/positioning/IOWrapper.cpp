/*
 * Implements a wrapper over a stdio file whose writes become visible under the real name only
 * after a successful close. The name setters derive both the target and the temporary name, attach
 * creates the I/O object, and its callbacks then arrive at open, read, write and close. All of
 * them share m_Stdio, which holds the path and the open file, while m_Mode tells close whether
 * there is a write to commit. A name has to be set before the file is opened.
 */
#include "veskcore/positioning/IOWrapper.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "uterr.h"
#include "zel/common/utils/Utf8.h"

namespace veskcore {

namespace {

// Shared by all IOWrapper objects in the process and read without a lock.
IOWrapper::FlushHook g_flushHook = nullptr;

}  // namespace

void IOWrapper::setFlushHook(FlushHook hook)
{
    g_flushHook = hook;
}

IOWrapper::~IOWrapper()
{
    // The qualified call names this class's version, since virtual dispatch no longer reaches a
    // subclass during destruction.
    IOWrapper::releaseIO();
}

bool IOWrapper::setFileName(const std::string& name)
{
    // 260 minus the 4 characters of ".tmp" gives 256, and that size is already refused: 255 + 4 +
    // a terminating zero just fills 260.
    const std::size_t limit = kMaxPath - std::strlen(kTemporarySuffix);
    if (name.empty() || name.size() >= limit) {
        return false;
    }
    m_FileName = name;
    m_TemporaryName = name + kTemporarySuffix;
    return true;
}

bool IOWrapper::setFileName(const std::wstring& name)
{
    // The limit applies to the UTF-8 bytes, so 128 characters of two bytes each make 256 and are
    // refused.
    return setFileName(zel::common::utils::toUtf8(name));
}

bool IOWrapper::setFileNameAndAttach(const std::wstring& name, bool binary, const utUtilities_t& utilities)
{
    return setFileName(name) && attach(binary, utilities);
}

bool IOWrapper::attach(bool binary, const utUtilities_t& utilities)
{
    return createIO(binary, utilities);
}

bool IOWrapper::detach()
{
    releaseIO();
    return true;
}

void IOWrapper::flush()
{
    // Without a hook, or on a file opened for reading, nothing happens here; written data is
    // forced out by close.
    if (m_Stdio.pFile != nullptr && m_Mode == UT_IO_MODE_WRITE && g_flushHook != nullptr) {
        g_flushHook(m_Stdio.pFile);
    }
}

int IOWrapper::open(utIO_o* hIO, Uint32 mode, Uint32 dataType)
{
    // The path points into the member strings and is not a copy, so the names must stay unchanged
    // while it is in use.
    m_Stdio.pszPath = mode == UT_IO_MODE_WRITE ? m_TemporaryName.c_str() : m_FileName.c_str();
    int result = utIOFileOpen(hIO, mode, dataType, &m_Stdio);
    if (result < 0 && mode == UT_IO_MODE_READ) {
        // The leftover of a write that was not closed.
        m_Stdio.pszPath = m_TemporaryName.c_str();
        result = utIOFileOpen(hIO, mode, dataType, &m_Stdio);
    }
    if (result >= 0) {
        // Recorded only on success. A read that fell back to the temporary file keeps the read
        // mode, so closing it renames nothing.
        m_Mode = mode;
        return 0;
    }
    return result;
}

int IOWrapper::close(utIO_o* hIO)
{
    // Taken before the close, which ends the use of the file pointer; a write is committed only if
    // a file was really open.
    std::FILE* pFile = m_Stdio.pFile;
    const bool committing = pFile != nullptr && m_Mode == UT_IO_MODE_WRITE;
    bool synced = true;
    if (committing) {
        // fflush moves the stdio buffer to the kernel and fsync then pushes it to the device.
        // Renaming without both could leave a truncated target after a power loss.
        synced = std::fflush(pFile) == 0 && ::fsync(::fileno(pFile)) == 0;
    }
    // Saved now because the close below may overwrite errno before the sync failure is reported.
    const int syncErrno = errno;
    int result = utIOFileClose(hIO, &m_Stdio);
    // A failed close or sync skips the rename, so the previous target file survives and the
    // temporary file stays behind.
    if (result >= 0 && committing) {
        if (!synced) {
            result = UT_ERR_SET(hIO->utilities.hErrList, UT_ERR_TYPE_SYSTEM, UT_ERR_SEV_ERROR,
                                static_cast<uint32_t>(syncErrno) & 0xFFFFu, kSyncFailed);
        } else if (std::rename(m_TemporaryName.c_str(), m_FileName.c_str()) != 0) {
            result = UT_ERR_SET(hIO->utilities.hErrList, UT_ERR_TYPE_SYSTEM, UT_ERR_SEV_ERROR,
                                static_cast<uint32_t>(errno) & 0xFFFFu, kRenameFailed);
        }
    }
    // Reset on failure too, so isOpen turns false and releaseIO does not close a second time.
    m_Stdio = utIOFileApp_t{nullptr, nullptr};
    return result;
}

int IOWrapper::read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count)
{
    return utIOFileRead(hIO, pBuffer, size, count, &m_Stdio);
}

int IOWrapper::write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count)
{
    return utIOFileWrite(hIO, pData, size, count, &m_Stdio);
}

int IOWrapper::setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset)
{
    return utIOFileSetPosition(hIO, origin, offset, &m_Stdio);
}

int IOWrapper::getPosition(utIO_o* hIO, Sint32* pPosition)
{
    return utIOFileGetPosition(hIO, pPosition, &m_Stdio);
}

int IOWrapper::readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter)
{
    return utIOFileReadToDelimiter(hIO, pBuffer, maximum, delimiter, &m_Stdio);
}

void IOWrapper::releaseIO()
{
    // The file is closed while the I/O object still exists, since the base call below destroys it.
    // The result is dropped, so a caller that needs to know whether the commit worked closes
    // first.
    if (m_Stdio.pFile != nullptr) {
        (void)utIOClose(getIO());
    }
    IVeskIOWrapper::releaseIO();
}

}  // namespace veskcore
