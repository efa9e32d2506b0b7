/*
 * Carries out the file operations on POSIX calls. Copies of a handle share one port object with
 * the path and the descriptor, so opening, closing, seeking or renaming through one copy shows in
 * the others. Reading, writing and seeking need a successful open first, while size, type,
 * permissions, renaming and removal go by the path and work on a closed handle too. A failed
 * system call is turned at once into a report in the caller's Error, and methods with a result
 * then return a neutral value such as 0, -1, false or an empty list. The vector forms bound or
 * grow the vector and pass a raw pointer on to the pointer forms.
 */
#include "veskcore/positioning/VeskFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "veskcore/positioning/PortingErrorInfo.h"
#include "veskcore/positioning/ReportSite.h"
#include "veskcore/positioning/StringUtil.h"

namespace veskcore {

namespace {

// Equal to the failure result of ::open, so one constant serves for both the failed call and the
// handle without a descriptor.
constexpr int kClosed = -1;
const wchar_t* const kFileLineSeparator = L"\n";
constexpr wchar_t kPathSeparator = L'/';
constexpr mode_t kDirectoryMode = 0755;
constexpr Uint8 kLineFeed = 0x0A;

// The reports of the file port, by operation.
constexpr ReportSite kSetPermissionsFailed{6, 164};
constexpr ReportSite kBytesAvailableNotOpen{44, 179};
constexpr ReportSite kBytesAvailableStatFailed{7, 187};
constexpr ReportSite kBytesAvailableSeekFailed{8, 195};
constexpr ReportSite kCloseNotOpen{44, 220};
constexpr ReportSite kCloseFailed{9, 228};
constexpr ReportSite kModificationTimeFailed{10, 246};
constexpr ReportSite kRemoveAfterFailure{11, 276};
constexpr ReportSite kRemoveFailed{11, 288};
constexpr ReportSite kPermissionsStatFailed{7, 315};
constexpr ReportSite kIsDirectoryStatFailed{7, 349};
constexpr ReportSite kSizeStatFailed{7, 367};
constexpr ReportSite kOpenDirectoryFailed{12, 387};
constexpr ReportSite kCloseDirectoryFailed{9, 405};
constexpr ReportSite kMakeDirectoryFailed{15, 474};
constexpr ReportSite kAlreadyOpen{45, 488};
constexpr ReportSite kOpenFailed{16, 535};
constexpr ReportSite kAppendSeekFailed{8, 546};
constexpr ReportSite kReadNotOpen{44, 566};
constexpr ReportSite kReadFailed{17, 573};
constexpr ReportSite kReadFullyEndOfFile{46, 610};
constexpr ReportSite kReadFullyFailed{17, 622};
constexpr ReportSite kReadUntilNotOpen{44, 655};
constexpr ReportSite kReadUntilFailed{17, 669};
constexpr ReportSite kRenameFailed{18, 724};
constexpr ReportSite kSeekNotOpen{44, 739};
constexpr ReportSite kSeekFailed{8, 747};
constexpr ReportSite kPositionNotOpen{44, 761};
constexpr ReportSite kPositionNotAvailable{51, 769};
constexpr ReportSite kWriteNotOpen{44, 786};
constexpr ReportSite kWriteFailed{19, 793};
constexpr ReportSite kWriteFullyFailed{19, 826};

/// The flags and the mode of a created file for each access kind; a kind not listed opens
/// read-only.
struct AccessRow {
    Sint32 access;
    int flags;
    mode_t createMode;
};
// Only the rows with O_CREAT use their mode, because ::open ignores it otherwise. Reading a
// missing file therefore fails, while both writing kinds create it.
constexpr AccessRow kAccessTable[] = {
    {VeskFile::kRead, O_RDONLY, 0400},
    {VeskFile::kWrite, O_WRONLY | O_CREAT, 0600},
    {VeskFile::kReadWrite, O_RDWR | O_CREAT, 0600},
};
constexpr AccessRow kOtherAccess{VeskFile::kNone, O_RDONLY, 0};

const AccessRow& accessRow(Sint32 access)
{
    for (const AccessRow& row : kAccessTable) {
        if (row.access == access) {
            return row;
        }
    }
    return kOtherAccess;
}

/// The owner's mode bits of each permission kind; a kind not listed grants nothing.
struct PermissionRow {
    Sint32 permission;
    mode_t mode;
};
constexpr PermissionRow kPermissionTable[] = {
    {VeskFile::kRead, S_IRUSR},
    {VeskFile::kWrite, S_IWUSR},
    {VeskFile::kReadWrite, S_IRUSR | S_IWUSR},
};

mode_t permissionMode(Sint32 permission)
{
    for (const PermissionRow& row : kPermissionTable) {
        if (row.permission == permission) {
            return row.mode;
        }
    }
    return 0;
}

// Group, other and execute bits are masked off before the exact match: 0644 leaves 0600 and gives
// kReadWrite, 0444 leaves 0400 and gives kRead. With neither owner bit set no row matches and the
// result is kNone.
Sint32 permissionOf(mode_t mode)
{
    const mode_t owner = mode & (S_IRUSR | S_IWUSR);
    for (const PermissionRow& row : kPermissionTable) {
        if (row.mode == owner) {
            return row.permission;
        }
    }
    return VeskFile::kNone;
}

/// The whence of each seek origin, indexed by origin; others are refused by lseek itself.
constexpr int kWhence[] = {SEEK_SET, SEEK_END, SEEK_CUR};
constexpr int kInvalidWhence = -1;

// The range test keeps a negative or too large origin from indexing outside the table. Such an
// origin becomes -1, which lseek rejects, so it reaches the caller as an ordinary seek failure.
int whenceOf(Sint32 origin)
{
    return (origin >= 0 && origin < static_cast<Sint32>(sizeof(kWhence) / sizeof(kWhence[0]))) ? kWhence[origin]
                                                                                               : kInvalidWhence;
}

// Takes the native code as an argument for callers that saved errno before a further call, or that
// have none of their own and pass 0 with the inner error as cause.
void reportPorting(Error* pError, const ReportSite& site, Sint32 nativeCode, const Error* cause = nullptr)
{
    reportAt<PortingErrorInfo>(pError, site, nativeCode, cause);
}

/// Reports the site with the errno of the call that just failed.
void reportErrno(Error* pError, const ReportSite& site)
{
    // errno holds only until another library call changes it, so nothing that may touch it belongs
    // between the failing call and this one.
    reportPorting(pError, site, errno);
}

/// The bytes from offset, at most length and no more than the vector holds.
Uint32 boundedLength(const ByteVector& buffer, Uint32 offset, Uint32 length)
{
    // This test must come first: with an offset past the end the unsigned subtraction below would
    // wrap to a huge length. For 10 bytes, offset 8 and length 5 the result is 2; offset 10 gives
    // 0.
    if (offset >= buffer.size()) {
        return 0;
    }
    const std::size_t available = buffer.size() - offset;
    return available < length ? static_cast<Uint32>(available) : length;
}

/// Sizes a buffer that holds no more than offset + count bytes to offset + count + 1.
void growForRead(ByteVector& buffer, Uint32 offset, Uint32 count)
{
    // The sum is formed in size_t, so that where this is wider than 32 bits two large Uint32
    // values do not wrap. With offset 4 and count 10, a buffer of 14 bytes grows to 15 and one of
    // 15 is left alone; bytes already present keep their values.
    const std::size_t needed = std::size_t{offset} + count;
    if (buffer.size() <= needed) {
        buffer.resize(needed + 1, 0);
    }
}

}  // namespace

class VeskFile::IntegrityPortData : public VeskFile::PortData {
public:
    explicit IntegrityPortData(const std::wstring& path) : path(path) {}
    // Runs when the last handle sharing this object goes away. A failure of this close is not
    // reported, so a caller that needs to know the result calls close itself.
    ~IntegrityPortData() override
    {
        if (fd != kClosed) {
            ::close(fd);
            fd = kClosed;
        }
    }

    int fd = kClosed;
    std::wstring path;
};

VeskFile::VeskFile(const std::wstring& path) : m_data(std::make_shared<IntegrityPortData>(path)) {}

VeskFile::IntegrityPortData& VeskFile::port() const
{
    // The cast holds because the only constructor that creates m_data stores an IntegrityPortData
    // in it.
    return static_cast<IntegrityPortData&>(*m_data);
}

std::string VeskFile::narrowPath() const
{
    return StringUtil::toNarrow(port().path);
}

std::wstring VeskFile::getPath() const
{
    return port().path;
}

bool VeskFile::isOpen() const
{
    return port().fd != kClosed;
}

bool VeskFile::exists() const
{
    return ::access(narrowPath().c_str(), F_OK) == 0;
}

void VeskFile::open(Sint32 mode, Sint32 access, Error* pError)
{
    IntegrityPortData& data = port();
    if (data.fd != kClosed) {
        reportErrno(pError, kAlreadyOpen);
        return;
    }
    // An unknown access kind is not refused; it falls back to the read-only row.
    const AccessRow& row = accessRow(access);
    int flags = row.flags;
    if (mode == kModeAppend) {
        flags |= O_APPEND;
    } else if (mode == kModeTruncate) {
        flags |= O_TRUNC;
    }
    const int fd = ::open(narrowPath().c_str(), flags, row.createMode);
    if (fd == kClosed) {
        reportErrno(pError, kOpenFailed);
        return;
    }
    // O_APPEND moves the position only when a write happens. Seeking here puts it at the end from
    // the start, so bytesAvailable gives 0 right after opening an existing file for append.
    if (mode == kModeAppend && ::lseek(fd, 0, SEEK_END) == static_cast<off_t>(-1)) {
        // Saved first because the close that follows may overwrite errno.
        const int error = errno;
        ::close(fd);
        reportPorting(pError, kAppendSeekFailed, error);
        return;
    }
    // Stored only after the last step that can fail, so a failed open leaves the handle closed and
    // open can be called again.
    data.fd = fd;
}

void VeskFile::close(Error* pError)
{
    IntegrityPortData& data = port();
    if (data.fd == kClosed) {
        reportErrno(pError, kCloseNotOpen);
        return;
    }
    const int result = ::close(data.fd);
    // Cleared before the result is looked at: after a failed close the number may already belong
    // to another file, and a second close by the destructor could hit that one.
    data.fd = kClosed;
    if (result != 0) {
        reportErrno(pError, kCloseFailed);
    }
}

Sint32 VeskFile::read(Uint8* buffer, Uint32 size, Error* pError)
{
    IntegrityPortData& data = port();
    if (data.fd == kClosed) {
        reportErrno(pError, kReadNotOpen);
        return -1;
    }
    const ssize_t count = ::read(data.fd, buffer, size);
    if (count < 0) {
        reportErrno(pError, kReadFailed);
        return -1;
    }
    return static_cast<Sint32>(count);
}

// Repeats read because one call may deliver less than asked: for count 10, a first read of 4 is
// followed by a request for 6 at buffer + 4. The end of the file and a failed read get different
// reports, the latter with the inner error as cause. A count of 0 makes no read, so it reports
// nothing even on a closed file.
void VeskFile::readFully(Uint8* buffer, Uint32 count, Error* pError)
{
    Uint32 done = 0;
    while (done < count) {
        Error readError;
        const Sint32 got = read(buffer + done, count - done, &readError);
        if (got == 0) {
            reportPorting(pError, kReadFullyEndOfFile, 0);
            return;
        }
        if (got < 0) {
            reportPorting(pError, kReadFullyFailed, 0, &readError);
            return;
        }
        done += static_cast<Uint32>(got);
    }
}

// Reading single bytes leaves the file position just behind the delimiter, so the next call
// continues there without seeking back. On "ab\ncd" with a line feed as delimiter the first call
// returns 3 and the next one starts at "c". At the end of the file the count so far is returned,
// which is 0 when nothing was left.
Sint32 VeskFile::readUntil(Uint8* buffer, Uint32 maximum, const ByteVector& delimiter, Error* pError)
{
    IntegrityPortData& data = port();
    if (data.fd == kClosed) {
        reportErrno(pError, kReadUntilNotOpen);
        return -1;
    }
    Uint32 count = 0;
    while (count < maximum) {
        const ssize_t got = ::read(data.fd, buffer + count, 1);
        if (got < 0) {
            reportErrno(pError, kReadUntilFailed);
            return -1;
        }
        if (got == 0) {
            break;
        }
        ++count;
        if (delimiter.empty()) {
            break;
        }
        // The length test keeps the comparison from starting before the buffer while fewer bytes
        // have arrived than the delimiter has.
        if (count >= delimiter.size() &&
            std::memcmp(buffer + count - delimiter.size(), delimiter.data(), delimiter.size()) == 0) {
            break;
        }
    }
    return static_cast<Sint32>(count);
}

Sint32 VeskFile::write(const void* data, Uint32 length, Error* pError)
{
    IntegrityPortData& port = this->port();
    if (port.fd == kClosed) {
        reportErrno(pError, kWriteNotOpen);
        return -1;
    }
    const ssize_t count = ::write(port.fd, data, length);
    if (count < 0) {
        reportErrno(pError, kWriteFailed);
        return -1;
    }
    return static_cast<Sint32>(count);
}

// Continues after partial writes: if 4 of 10 bytes are taken, the next call offers the remaining
// 6. Bytes written before a failure stay in the file. A length of 0 makes no write and reports
// nothing, even on a closed file.
void VeskFile::writeFully(const void* data, Uint32 length, Error* pError)
{
    const Uint8* bytes = static_cast<const Uint8*>(data);
    Uint32 done = 0;
    while (done < length) {
        Error writeError;
        const Sint32 written = write(bytes + done, length - done, &writeError);
        // A write that takes nothing would be repeated for ever: it fails the call as well.
        if (written <= 0) {
            reportPorting(pError, kWriteFullyFailed, 0, &writeError);
            return;
        }
        done += static_cast<Uint32>(written);
    }
}

Sint32 VeskFile::write(const ByteVector& buffer, Uint32 offset, Uint32 length, Error* pError)
{
    const Uint32 bounded = boundedLength(buffer, offset, length);
    // With nothing to write the pointer is null, so no address past the end of the vector is
    // formed. The call still goes through, and a closed handle is reported.
    return write(bounded > 0 ? buffer.data() + offset : nullptr, bounded, pError);
}

void VeskFile::writeFully(const ByteVector& buffer, Uint32 offset, Uint32 length, Error* pError)
{
    const Uint32 bounded = boundedLength(buffer, offset, length);
    writeFully(bounded > 0 ? buffer.data() + offset : nullptr, bounded, pError);
}

void VeskFile::writeFully(const std::string& bytes, Error* pError)
{
    writeFully(bytes.data(), static_cast<Uint32>(bytes.size()), pError);
}

void VeskFile::writeText16(const std::wstring& text, Error* pError)
{
    // Narrowed into 16-bit units first because wchar_t is wider on some platforms. "A" becomes 41
    // 00 on a little-endian machine, and the byte count passed on is twice the number of
    // characters.
    std::vector<Uint16> units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        units.push_back(static_cast<Uint16>(static_cast<Uint32>(c) & 0xFFFFu));
    }
    writeFully(units.data(), static_cast<Uint32>(units.size() * sizeof(Uint16)), pError);
}

Sint32 VeskFile::readUntil(ByteVector& buffer, Uint32 position, Uint32 maximum, const ByteVector& delimiter,
                           Error* pError)
{
    const std::size_t needed = std::size_t{position} + maximum;
    if (buffer.size() < needed) {
        buffer.resize(needed, 0);
    }
    const Sint32 count = readUntil(buffer.data() + position, maximum, delimiter, pError);
    // Cuts the vector to what is valid: position 4 and a count of 3 leave 7 bytes, even if the
    // vector was longer before. A failed read leaves just the bytes in front of position.
    buffer.resize(std::size_t{position} + (count > 0 ? static_cast<std::size_t>(count) : 0));
    return count;
}

void VeskFile::readFully(ByteVector& buffer, Uint32 offset, Uint32 count, Error* pError)
{
    growForRead(buffer, offset, count);
    readFully(buffer.data() + offset, count, pError);
}

// The vector is not cut back after a short read, so the returned count is the only sign of how
// many bytes from index on are new.
Sint32 VeskFile::read(ByteVector& buffer, Uint32 index, Uint32 count, Error* pError)
{
    growForRead(buffer, index, count);
    return read(buffer.data() + index, count, pError);
}

void VeskFile::seek(Sint32 origin, Sint64 offset, Error* pError)
{
    IntegrityPortData& data = port();
    if (data.fd == kClosed) {
        reportErrno(pError, kSeekNotOpen);
        return;
    }
    // A negative offset moves backwards: kFromEnd with -10 on a file of 100 bytes lands at 90. The
    // new position is not returned.
    if (::lseek(data.fd, static_cast<off_t>(offset), whenceOf(origin)) == static_cast<off_t>(-1)) {
        reportErrno(pError, kSeekFailed);
    }
}

Sint64 VeskFile::getPosition(Error* pError)
{
    if (port().fd == kClosed) {
        reportPorting(pError, kPositionNotOpen, 0);
    } else {
        reportErrno(pError, kPositionNotAvailable);
    }
    return -1;
}

// Asks the descriptor and not the path, so the result still concerns the open file after the path
// has been renamed. With size 100 and position 30 it gives 70; a position beyond the end gives a
// negative number.
Sint64 VeskFile::bytesAvailable(Error* pError)
{
    IntegrityPortData& data = port();
    if (data.fd == kClosed) {
        reportErrno(pError, kBytesAvailableNotOpen);
        return 0;
    }
    struct stat info {};
    if (::fstat(data.fd, &info) != 0) {
        reportErrno(pError, kBytesAvailableStatFailed);
        return 0;
    }
    // A move by 0 from the current position only reads the position. It fails on a descriptor that
    // cannot seek, such as a pipe.
    const off_t position = ::lseek(data.fd, 0, SEEK_CUR);
    if (position == static_cast<off_t>(-1)) {
        reportErrno(pError, kBytesAvailableSeekFailed);
        return 0;
    }
    return static_cast<Sint64>(info.st_size) - static_cast<Sint64>(position);
}

bool VeskFile::statPath(struct stat& info, const ReportSite& failure, Error* pError) const
{
    if (::stat(narrowPath().c_str(), &info) != 0) {
        reportErrno(pError, failure);
        return false;
    }
    return true;
}

Sint64 VeskFile::getSize(Error* pError) const
{
    struct stat info {};
    if (!statPath(info, kSizeStatFailed, pError)) {
        return 0;
    }
    return static_cast<Sint64>(info.st_size);
}

Uint32 VeskFile::getModificationTime(Error* pError) const
{
    struct stat info {};
    if (!statPath(info, kModificationTimeFailed, pError)) {
        return 0;
    }
    return static_cast<Uint32>(info.st_mtime);
}

bool VeskFile::isDirectory(Error* pError) const
{
    struct stat info {};
    if (!statPath(info, kIsDirectoryStatFailed, pError)) {
        return false;
    }
    return S_ISDIR(info.st_mode);
}

bool VeskFile::isRegularFile(Error* pError) const
{
    struct stat info {};
    if (!statPath(info, kIsDirectoryStatFailed, pError)) {
        return false;
    }
    return S_ISREG(info.st_mode);
}

Sint32 VeskFile::getPermissions(Error* pError) const
{
    struct stat info {};
    if (!statPath(info, kPermissionsStatFailed, pError)) {
        return kNone;
    }
    return permissionOf(info.st_mode);
}

// Replaces the whole mode and not just the owner's bits: kRead on a file with 0755 leaves 0400. An
// unlisted kind, kNone included, leaves 0.
void VeskFile::setPermissions(Sint32 permission, Error* pError)
{
    if (::chmod(narrowPath().c_str(), permissionMode(permission)) != 0) {
        reportErrno(pError, kSetPermissionsFailed);
    }
}

void VeskFile::rename(const std::wstring& newPath, Error* pError)
{
    const int result = std::rename(narrowPath().c_str(), StringUtil::toNarrow(newPath).c_str());
    // Taken before the path assignment, which may allocate and so change errno.
    const int error = errno;
    port().path = newPath;
    if (result != 0) {
        reportPorting(pError, kRenameFailed, error);
    }
}

void VeskFile::remove(Error* pError)
{
    // Collects the failures of both steps below. isDirectory also returns false when the stat
    // fails, so only this error tells a plain file from a path that could not be examined.
    Error stepError;
    if (isOpen()) {
        close(&stepError);
    }
    const bool directory = isDirectory(&stepError);
    const std::string path = narrowPath();
    // A directory is handled before stepError is tested, so a failed close does not stop its
    // removal, whereas for a file it does. rmdir takes only an empty directory; contents must be
    // removed beforehand.
    if (directory) {
        if (::rmdir(path.c_str()) != 0) {
            reportErrno(pError, kRemoveFailed);
        }
        return;
    }
    if (!stepError.isOk()) {
        reportPorting(pError, kRemoveAfterFailure, errno, &stepError);
        return;
    }
    if (std::remove(path.c_str()) != 0) {
        reportErrno(pError, kRemoveFailed);
    }
}

void VeskFile::makeDirectories(Error* pError)
{
    const std::wstring& path = port().path;
    const std::string narrow = narrowPath();
    // Starts at 1 because a leading separator would give an empty prefix. For "/a/b/c" the loop
    // handles "/a" and "/a/b", and the call after it creates the full path.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != kPathSeparator) {
            continue;
        }
        // An index into the wide path is valid here because the narrow form has one byte per
        // character; a multi-byte encoding would shift the cut.
        const std::string prefix = narrow.substr(0, i);
        // Parents that exist are skipped, since mkdir would fail on them. Parents created before a
        // failure stay in place.
        if (::access(prefix.c_str(), F_OK) != 0 && ::mkdir(prefix.c_str(), kDirectoryMode) != 0) {
            reportErrno(pError, kMakeDirectoryFailed);
            return;
        }
    }
    if (::mkdir(narrow.c_str(), kDirectoryMode) != 0) {
        reportErrno(pError, kMakeDirectoryFailed);
    }
}

std::unique_ptr<WStringList> VeskFile::listDirectory(Error* pError) const
{
    // Created before the directory is opened, so the caller gets a list object, never null, on
    // failure as well.
    auto names = std::make_unique<WStringList>();
    DIR* directory = ::opendir(narrowPath().c_str());
    if (directory == nullptr) {
        reportErrno(pError, kOpenDirectoryFailed);
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        names->push_back(StringUtil::toWide(entry->d_name));
    }
    if (::closedir(directory) != 0) {
        reportErrno(pError, kCloseDirectoryFailed);
    }
    return names;
}

std::wstring VeskFile::getLineSeparator()
{
    return kFileLineSeparator;
}

wchar_t VeskFile::getPathSeparator()
{
    return kPathSeparator;
}

const ByteVector& VeskFile::getLineDelimiter()
{
    static const ByteVector delimiter{kLineFeed};
    return delimiter;
}

const ByteVector& VeskFile::getLineDelimiter16()
{
    // Low byte first, which matches what writeText16 produces on a little-endian machine. The two
    // bytes are compared as a plain sequence by readUntil.
    static const ByteVector delimiter{kLineFeed, 0x00};
    return delimiter;
}

}  // namespace veskcore
