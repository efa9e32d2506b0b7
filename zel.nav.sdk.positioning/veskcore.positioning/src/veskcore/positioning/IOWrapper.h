// The I/O wrapper of a file on the local file system; writes go to "<name>.tmp", renamed on close.
#pragma once

#include <cstdio>
#include <string>

#include "utiocb.h"
#include "veskcore/positioning/IVeskIOWrapper.h"

namespace veskcore {

class IOWrapper : public IVeskIOWrapper {
public:
    /// Names are bounded to this many characters including the temporary suffix.
    static constexpr std::size_t kMaxPath = 260;
    static constexpr const char* kTemporarySuffix = ".tmp";
    static constexpr const char* kRenameFailed = "rename failed: check errno.";
    /// A written file that could not be flushed and synced does not replace its target.
    static constexpr const char* kSyncFailed = "fsync failed: check errno.";

    /// Called by flush with the open file of a write; empty unless set.
    using FlushHook = void (*)(std::FILE* pFile);
    static void setFlushHook(FlushHook hook);

    IOWrapper() = default;
    /// Releases the I/O object, closing (and so committing) an open file first.
    ~IOWrapper() override;

    /// Accepted for 1 to 255 characters; a refused name leaves the names as they were.
    bool setFileName(const std::string& name);
    /// The wide name as UTF-8.
    bool setFileName(const std::wstring& name);
    /// Attaches only when the name was accepted.
    bool setFileNameAndAttach(const std::wstring& name, bool binary, const utUtilities_t& utilities);
    bool isOpen() const { return m_Stdio.pFile != nullptr; }
    /// The name followed by ".tmp".
    std::string getTemporaryName() const { return m_TemporaryName; }

    bool attach(bool binary, const utUtilities_t& utilities) override;
    bool detach() override;
    void flush() override;
    std::string getFileName() const override { return m_FileName; }

    /// Mode 2 opens the temporary file; a read falls back to it when the file cannot be opened.
    int open(utIO_o* hIO, Uint32 mode, Uint32 dataType) override;
    /// After a write: flushed and synced, then the temporary file replaces the target in one rename.
    int close(utIO_o* hIO) override;
    int read(utIO_o* hIO, void* pBuffer, Uint32 size, Uint32 count) override;
    int write(utIO_o* hIO, const void* pData, Uint32 size, Uint32 count) override;
    int setPosition(utIO_o* hIO, Uint32 origin, Sint32 offset) override;
    int getPosition(utIO_o* hIO, Sint32* pPosition) override;
    int readToDelimiter(utIO_o* hIO, void* pBuffer, Uint16 maximum, Uint8 delimiter) override;
    void releaseIO() override;

private:
    utIOFileApp_t m_Stdio{nullptr, nullptr};
    std::string m_FileName;
    std::string m_TemporaryName;
    Uint32 m_Mode = UT_IO_MODE_READ;
};

}  // namespace veskcore
