/*
 * Adds typing, logging, a write permission and torn-write detection on top of the gateway. A typed
 * set goes through write, which checks permission and backend, stores under storeGuarded and
 * flushes at once; get accepts a value only if its stored kind matches exactly. A controlled save
 * writes the size, the block and the size again, then flushes once, and the controlled read
 * accepts the block only if both sizes agree with it. permissionMutex spans the whole save, so a
 * change of permission cannot fall between its writes.
 */
#include "persistency/Persistency.h"

#include "persistency/KvsKinds.h"

#include "ara/log/logger.h"
#include "ara/per/detail/file_format.h"
#include "ara/per/exceptions.h"

#include <iterator>
#include <utility>

namespace {

constexpr const char* kGotEntryText = "Got entry ";
constexpr const char* kNoEntryText = "No such entry for ";
constexpr const char* kUnableToExtractText = "Unable to extract value for key ";
constexpr const char* kExtractSeparator = "\n\t";
constexpr const char* kSetRefusedText = "Modifications not allowed. Tried to set value for key ";
constexpr const char* kRemoveRefusedText = "Modifications not allowed. Tried to remove key ";
constexpr const char* kSaveRefusedText = "Modifications not allowed. Tried to controlledSaveBinaryData with key ";
constexpr const char* kStoreFailedText = "Unable to store to DB: ";
constexpr const char* kRemoveText = "Remove ";
constexpr const char* kStoringText = "Database: storing";
constexpr const char* kAllowedText = "allowed";
constexpr const char* kForbiddenText = "forbidden";
constexpr const char* kWillStoreText = ", controlledSaveBinaryData will store ";
constexpr const char* kBytesText = " bytes";
constexpr const char* kSaveFailedText = "controlledSaveBinaryData failed";
constexpr const char* kKeptText = ": the stored block of key ";
constexpr const char* kKeptTailText = " is kept as it was";
constexpr const char* kNoDataSizeText = "controlledReadBinaryData no data size ";
constexpr const char* kSizesDisagreeText = "Stored block dropped, its sizes disagree (a save was interrupted): key ";
constexpr const char* kOtherKindText = "Stored value ignored, it is not of the kind this setting takes: key ";
constexpr const char* kStoredAsText = " holds a ";
constexpr const char* kWantedText = ", wanted a ";
constexpr const char* kLoadedText = "controlledReadBinaryData loaded ";
constexpr const char* kFailedToLoadText = "controlledReadBinaryData failed to load ";
constexpr const char* kSizeBeforeText = " size beforeRW: ";
constexpr const char* kSizeAfterText = " size afterRW: ";

std::string bytesText(const Persistency::Bytes& bytes)
{
    std::string text = "{ ";
    for (const std::uint8_t byte : bytes) {
        text += std::to_string(byte);
        text += ' ';
    }
    text += '}';
    return text;
}

/// True when the stored block has more bytes than `probe` minus one.
bool holdsMore(const ara::per::KvsType& value, Persistency::Bytes& probe)
{
    try {
        // GetBinary throws when the value has fewer bytes than asked for, so success means the
        // block filled the whole probe.
        value.GetBinary(probe.data(), probe.size());
        return true;
    } catch (const ara::per::ExceptionLogicError&) {
        return false;
    }
}

}  // namespace

// These suffixes are part of the stored key names; with other texts, the size keys of blocks
// already saved would no longer be found.
const char* const Persistency::kBeforeSuffix = "beforeRW";
const char* const Persistency::kAfterSuffix = "afterRW";

Persistency::Persistency(const std::string& storageName, ara::log::Logger& logger)
    : logger(logger), gateway(storageName, logger)
{
}

Persistency::Persistency(Table& table, ara::log::Logger& logger, BinarySizeProvider binarySize)
    : logger(logger), gateway(table, logger, std::move(binarySize))
{
}

template <typename T>
std::optional<T> Persistency::get(const std::string& key) const
{
    using Kind = persistency_kinds::KvsKind<T>;
    const ara::per::KvsType value = gateway.getValue(key);
    // The kind must match exactly, with no widening: a key stored as an 8-bit 7 gives nothing to
    // get<std::uint32_t>.
    if (value.GetStatus() == ara::per::KvsType::kSuccess && value.GetType() == Kind::kType) {
        try {
            T result = Kind::extract(value);
            logger.LogInfo() << kGotEntryText << key << "=" << Kind::text(result);
            return result;
        } catch (const ara::per::ExceptionLogicError& e) {
            logger.LogInfo() << kUnableToExtractText << key << kExtractSeparator << e.what();
        }
    } else if (value.GetStatus() == ara::per::KvsType::kSuccess) {
        // Someone stored the setting with another kind: it cannot be taken, and says so.
        using ara::per::detail::kindName;
        logger.LogWarn() << std::string(kOtherKindText) + key + kStoredAsText + kindName(value.GetType()) + kWantedText +
                                kindName(Kind::kType);
    }
    // Reached for an absent key, another kind and a failed extraction alike, so the last two log
    // their own reason first.
    logger.LogInfo() << kNoEntryText << key;
    return std::nullopt;
}

template <typename T>
bool Persistency::set(const std::string& key, const T& value)
{
    return write(key, persistency_kinds::toKvs(value), Sync::now);
}

bool Persistency::write(const std::string& key, const ara::per::KvsType& value, Sync sync)
{
    if (!storingAllowed.load()) {
        logger.LogInfo() << kSetRefusedText << key;
        return false;
    }
    if (!gateway.hasBackend()) {
        return false;  // nothing can be written
    }
    return storeGuarded([&] {
        gateway.setValue(key, value);
        if (sync == Sync::now && value.GetStatus() == ara::per::KvsType::kSuccess) {
            gateway.flush();
        }
    });
}

bool Persistency::storeGuarded(const std::function<void()>& store)
{
    // Turns the two storage exceptions into a logged false; other exceptions pass through to the
    // caller.
    try {
        store();
        return true;
    } catch (const ara::per::ExceptionLogicError& e) {
        logger.LogError() << kStoreFailedText << e.what();
    } catch (const ara::per::ExceptionPhysicalStorageError& e) {
        logger.LogError() << kStoreFailedText << e.what();
    }
    return false;
}

bool Persistency::remove(const std::string& key)
{
    if (!storingAllowed.load()) {
        logger.LogInfo() << kRemoveRefusedText << key;
        return false;
    }
    logger.LogInfo() << kRemoveText << key;
    gateway.removeKey(key);
    // Reports whether the key is absent now, so removing a key that never existed also returns
    // true.
    return !gateway.hasKey(key);
}

void Persistency::setStoringAllowed(bool allowed)
{
    logger.LogInfo() << kStoringText << (allowed ? kAllowedText : kForbiddenText);
    // A controlled save holds this mutex from its permission check to its last write, so the
    // change waits for it. The flag is atomic as well because write and remove read it without the
    // mutex.
    std::lock_guard<std::mutex> permission(permissionMutex);
    storingAllowed.store(allowed);
}

void Persistency::setSaveCallback(SaveCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    saveCallback = std::move(callback);
}

bool Persistency::controlledSaveBinaryData(const Bytes& data, const std::string& key)
{
    std::unique_lock<std::mutex> permission(permissionMutex);
    if (!storingAllowed.load()) {
        logger.LogInfo() << kSaveRefusedText << key;
        return false;
    }
    const bool saved = saveUnderPermission(data, key);
    // Released before the callback runs, since std::mutex is not recursive: a callback that calls
    // setStoringAllowed or starts another controlled save would otherwise lock a mutex its own
    // thread holds.
    permission.unlock();

    SaveCallback callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        // The copy lets the callback run without callbackMutex, so it may replace itself through
        // setSaveCallback while the copy keeps the running function alive.
        callback = saveCallback;
    }
    if (callback) {
        callback(key, saved);
    }
    return saved;
}

bool Persistency::saveUnderPermission(const Bytes& data, const std::string& key)
{
    const std::uint64_t size = data.size();
    logger.LogInfo() << key << kWillStoreText << size << kBytesText;
    // The three keys reach the file in one sync: a kill at any moment leaves the old block or
    // the new one. A failure puts the old values back, so that the next sync writes them again.
    const std::string keys[] = {key + kBeforeSuffix, key, key + kAfterSuffix};
    // For key rnfPayload and 8192 bytes: rnfPayloadbeforeRW = 8192, rnfPayload = the bytes,
    // rnfPayloadafterRW = 8192.
    const ara::per::KvsType values[] = {persistency_kinds::toKvs(size), persistency_kinds::toKvs(data),
                                        persistency_kinds::toKvs(size)};
    ara::per::KvsType previous[std::size(keys)];
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // All three old values are read before the first write, since the rollback below needs
        // them; an empty one marks a key to remove again.
        previous[i] = gateway.getValue(keys[i]);
    }
    bool written = true;
    for (std::size_t i = 0; written && i < std::size(keys); ++i) {
        // write checks the permission again, and it still holds because the caller keeps
        // permissionMutex. The first refused write ends the loop.
        written = write(keys[i], values[i], Sync::later);
    }
    if (written && storeGuarded([&] { gateway.flush(); })) {
        return true;
    }
    logger.LogInfo() << kSaveFailedText << kKeptText + key + kKeptTailText;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // The rollback calls the gateway directly and covers all three keys, whichever write
        // failed. Each restore is guarded on its own, so one refusal does not stop the others.
        if (previous[i].GetStatus() == ara::per::KvsType::kSuccess) {
            storeGuarded([&] { gateway.setValue(keys[i], previous[i]); });
        } else {
            gateway.removeKey(keys[i]);
        }
    }
    return false;
}

std::optional<Persistency::Bytes> Persistency::controlledReadBinaryData(const std::string& key) const
{
    const std::optional<std::uint64_t> before = get<std::uint64_t>(key + kBeforeSuffix);
    const std::optional<std::uint64_t> after = get<std::uint64_t>(key + kAfterSuffix);
    if (!before || !after || *before != *after) {
        // Two absent sizes just mean that no block is stored under the key; one alone, or 8192
        // against 4096, is worth a warning.
        if (before || after) {
            logger.LogWarn() << kSizesDisagreeText + key;
        }
        logger.LogInfo() << kNoDataSizeText;
        return std::nullopt;
    }
    const std::uint64_t size = *before;
    const ara::per::KvsType value = gateway.getValue(key);
    // The limit is tested before the buffer is allocated, so a corrupt size cannot request huge
    // memory, and size + 1 cannot overflow.
    if (size <= kMaxBlockSize && value.GetStatus() == ara::per::KvsType::kSuccess &&
        value.GetType() == ara::per::KvsType::kBinary) {
        // One byte more than the sizes say must not be there: a block left by an interrupted
        // save, longer than the sizes that a later interrupted save wrote, is not this block.
        Bytes bytes(static_cast<std::size_t>(size) + 1, 0);
        try {
            // With sizes of 4, a 6-byte block fills the 5-byte probe and is refused. A 4-byte
            // block does not, so the buffer shrinks to 4 and is read again; a 3-byte block makes
            // that second read throw and ends in the failure log.
            if (!holdsMore(value, bytes)) {
                bytes.pop_back();
                value.GetBinary(bytes.data(), bytes.size());
                logger.LogInfo() << kGotEntryText << key << "=" << bytesText(bytes);
                logger.LogInfo() << kLoadedText << size << kBytesText;
                return bytes;
            }
        } catch (const ara::per::ExceptionLogicError& e) {
            logger.LogInfo() << kUnableToExtractText << key << kExtractSeparator << e.what();
        }
    }
    logger.LogInfo() << kNoEntryText << key;
    logger.LogInfo() << kFailedToLoadText << key << kSizeBeforeText << *before << kSizeAfterText << *after;
    return std::nullopt;
}

// The templates are defined in this source file, so other sources can link only to the
// instantiations listed here. A new type for get needs a KvsKind specialization and its own line.
template std::optional<bool> Persistency::get<bool>(const std::string&) const;
template std::optional<std::uint8_t> Persistency::get<std::uint8_t>(const std::string&) const;
template std::optional<std::uint16_t> Persistency::get<std::uint16_t>(const std::string&) const;
template std::optional<std::uint32_t> Persistency::get<std::uint32_t>(const std::string&) const;
template std::optional<std::uint64_t> Persistency::get<std::uint64_t>(const std::string&) const;
template std::optional<double> Persistency::get<double>(const std::string&) const;
template std::optional<std::string> Persistency::get<std::string>(const std::string&) const;
template bool Persistency::set<bool>(const std::string&, const bool&);
template bool Persistency::set<std::uint8_t>(const std::string&, const std::uint8_t&);
template bool Persistency::set<std::uint16_t>(const std::string&, const std::uint16_t&);
template bool Persistency::set<std::uint32_t>(const std::string&, const std::uint32_t&);
template bool Persistency::set<std::uint64_t>(const std::string&, const std::uint64_t&);
template bool Persistency::set<double>(const std::string&, const double&);
template bool Persistency::set<std::string>(const std::string&, const std::string&);
// Byte vectors have set only: KvsKind has no specialization for them, and reading goes through
// controlledReadBinaryData, which takes the length from the size keys.
template bool Persistency::set<Persistency::Bytes>(const std::string&, const Bytes&);
