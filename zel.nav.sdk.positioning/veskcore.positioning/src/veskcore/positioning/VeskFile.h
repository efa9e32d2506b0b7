// The framework's file: a path with an open descriptor behind it, over the POSIX file calls.
#pragma once

#include <memory>
#include <string>

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/ReportSite.h"
#include "veskcore/positioning/VeskTypes.h"

struct stat;

namespace veskcore {

/// Failures are reported as porting errors (category 2) with errno as native code. Copies share
/// the descriptor and its position; the last copy closes it. Not locked: the handles of one file
/// are used from one thread at a time. Paths go to the system with the low 8 bits of each
/// character.
class VeskFile {
public:
    /// The data behind the handles of one file.
    class PortData {
    public:
        virtual ~PortData() = default;
    };

    /// Open modes of open.
    static constexpr Sint32 kModePlain = 0;
    static constexpr Sint32 kModeAppend = 1;
    static constexpr Sint32 kModeTruncate = 2;
    /// Access kinds of open, and permission kinds of getPermissions and setPermissions.
    static constexpr Sint32 kNone = 0;
    static constexpr Sint32 kRead = 1;
    static constexpr Sint32 kWrite = 2;
    static constexpr Sint32 kReadWrite = 3;
    /// Origins of seek.
    static constexpr Sint32 kFromStart = 0;
    static constexpr Sint32 kFromEnd = 1;
    static constexpr Sint32 kFromCurrent = 2;

    /// Opens nothing.
    explicit VeskFile(const std::wstring& path);

    std::wstring getPath() const;
    bool isOpen() const;
    bool exists() const;

    /// Refused while open. Files created for writing get owner read and write (less the umask).
    void open(Sint32 mode, Sint32 access, Error* pError);
    /// The descriptor is closed whatever the result.
    void close(Error* pError);

    /// One read of at most size bytes: the count, 0 at the end of the file, -1 on failure.
    Sint32 read(Uint8* buffer, Uint32 size, Error* pError);
    /// Reads until count bytes have arrived; what arrived before a failure or the end of the file
    /// stays in place.
    void readFully(Uint8* buffer, Uint32 count, Error* pError);
    /// Reads byte by byte until the last bytes equal the delimiter (kept in the buffer), the end of
    /// the file or maximum bytes; an empty delimiter stops after one byte. The count, -1 on failure.
    Sint32 readUntil(Uint8* buffer, Uint32 maximum, const ByteVector& delimiter, Error* pError);
    /// One write: the count, -1 on failure.
    Sint32 write(const void* data, Uint32 length, Error* pError);
    /// Writes until everything is written or a write fails.
    void writeFully(const void* data, Uint32 length, Error* pError);

    /// The byte-vector forms. Writes take at most the bytes the vector holds from the offset.
    Sint32 write(const ByteVector& buffer, Uint32 offset, Uint32 length, Error* pError);
    void writeFully(const ByteVector& buffer, Uint32 offset, Uint32 length, Error* pError);
    void writeFully(const std::string& bytes, Error* pError);
    /// Each character's low 16 bits, in the machine's byte order, without a terminator.
    void writeText16(const std::wstring& text, Error* pError);
    /// Grows buffer to at least position + maximum, reads into it from position and then sizes it
    /// to position + the count read.
    Sint32 readUntil(ByteVector& buffer, Uint32 position, Uint32 maximum, const ByteVector& delimiter,
                     Error* pError);
    /// A buffer of no more than offset + count bytes is first sized to offset + count + 1.
    void readFully(ByteVector& buffer, Uint32 offset, Uint32 count, Error* pError);
    Sint32 read(ByteVector& buffer, Uint32 index, Uint32 count, Error* pError);

    void seek(Sint32 origin, Sint64 offset, Error* pError);
    /// Not available in this port: reports and returns -1.
    Sint64 getPosition(Error* pError);
    /// Size minus position of the open file; 0 on failure.
    Sint64 bytesAvailable(Error* pError);

    /// The path's size; 0 on failure.
    Sint64 getSize(Error* pError) const;
    /// The path's modification time in seconds since the epoch (low 32 bits); 0 on failure.
    Uint32 getModificationTime(Error* pError) const;
    bool isDirectory(Error* pError) const;
    /// A plain file (no directory, device or pipe); false when the path cannot be stat'ed.
    bool isRegularFile(Error* pError) const;
    /// kRead, kWrite, kReadWrite or kNone by the owner's read and write bits; kNone on failure.
    Sint32 getPermissions(Error* pError) const;
    void setPermissions(Sint32 permission, Error* pError);
    /// The handle's path becomes newPath whether or not the rename succeeds.
    void rename(const std::wstring& newPath, Error* pError);
    /// Closes the file and removes it, or the directory.
    void remove(Error* pError);
    /// Creates the path with its missing parents (mode 0755, less the umask); a path that exists
    /// already is reported too.
    void makeDirectories(Error* pError);
    /// Every entry's name with "." and ".." in the order read; empty when the directory cannot be
    /// opened.
    std::unique_ptr<WStringList> listDirectory(Error* pError) const;

    static std::wstring getLineSeparator();
    static wchar_t getPathSeparator();
    /// Delimiters of readUntil: a line feed as one byte, and as one 16-bit unit.
    static const ByteVector& getLineDelimiter();
    static const ByteVector& getLineDelimiter16();

private:
    class IntegrityPortData;

    IntegrityPortData& port() const;
    /// stat of the path; a failure reports failure with errno.
    bool statPath(struct stat& info, const ReportSite& failure, Error* pError) const;
    std::string narrowPath() const;

    std::shared_ptr<PortData> m_data;
};

}  // namespace veskcore
