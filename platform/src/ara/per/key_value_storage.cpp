/*
 * Keeps named sets of values in memory and saves them to one JSON file each. Opening a name looks
 * in a registry keyed by file path: an open storage is joined, otherwise the values are loaded
 * from its own file or, failing that, from the initial data. Reads and changes work on the shared
 * map under its mutex, and SyncToStorage turns the map into text and replaces the file. Three
 * locks are involved: one for the registry, one for each storage's saves and one for its values.
 * Global counters let tests provoke failed opens, failed saves and a kill during a save.
 */
#include "ara/per/key_value_storage.h"

#include "ara/per/detail/file_format.h"
#include "ara/per/detail/file_ops.h"
#include "ara/per/exceptions.h"
#include "ara/per/testing.h"

#include "ara/log/logging.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace ara::per {

const char* const kStorageFolderVariable = "POS_PER_DIR";
const char* const kDefaultStorageFolder = "per";
const char* const kInitialDataFileName = "initdata-Key_Value_Port.json";

namespace detail {

// The state that all open objects of one storage share.
struct SharedStorage {
    // The three paths are set before the storage is shared and not changed afterwards, so they are
    // read without a lock.
    std::string folder;
    std::string path;
    std::string tmpPath;
    // Orders whole saves, so that two of them never write the temporary at once.
    std::mutex saveMutex;
    // Guards `values` only. It is separate from saveMutex so that reads and changes need not wait
    // for the disk.
    mutable std::mutex mutex;
    Values values;
};

}  // namespace detail

namespace {

constexpr const char* kFileSuffix = ".json";
constexpr const char* kRefusedText = "Stored value refused, the setting keeps its default: ";
constexpr const char* kTmpSuffix = ".tmp";
constexpr const char* kFolderMadeText = "Storage folder not found, made it empty, every setting starts at its default: ";

std::atomic<int> g_failingOpens{0};
std::atomic<bool> g_failNextSave{false};
std::atomic<int> g_stepsToKill{0};

void countFileStep()
{
    // The call that takes the counter from 1 to 0 kills the process; with 2 set, the first call
    // passes and the second kills. SIGKILL cannot be caught, so no cleanup runs, much as in a
    // crash.
    if (g_stepsToKill.load() > 0 && g_stepsToKill.fetch_sub(1) == 1) {
        std::raise(SIGKILL);
    }
}

// Storages open now, by file path.
std::mutex g_registryMutex;
// Weak pointers, so the registry does not keep a storage alive once its last object is gone.
std::unordered_map<std::string, std::weak_ptr<detail::SharedStorage>> g_registry;

// Takes one from the counter unless it is used up. A failed exchange loads the current count into
// n, so the loop tries again or stops at zero; n ends as the count before the decrement, and
// concurrent callers cannot take more than was set.
bool takeOne(std::atomic<int>& counter)
{
    int n = counter.load();
    while (n > 0 && !counter.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}

std::string storageFolder()
{
    const char* folder = std::getenv(kStorageFolderVariable);
    // A variable that is set but empty counts as not set.
    return folder != nullptr && *folder != '\0' ? folder : kDefaultStorageFolder;
}

ara::log::Logger& storageLog()
{
    static ara::log::Logger& logger = ara::log::CreateLogger("APER", "Key-value storage");
    return logger;
}

/// The values of a file; an entry that cannot be taken is left out with a warning naming it.
detail::Values readValues(std::string_view text, const std::string& path)
{
    std::vector<std::string> refused;
    detail::Values values = detail::readStorageText(text, path, &refused);
    for (const std::string& fault : refused) {
        storageLog().LogWarn() << kRefusedText + fault;
    }
    return values;
}

detail::Values loadValues(const detail::SharedStorage& s)
{
    // A temporary still here comes from a save that did not reach its rename, so it is dropped
    // without being read.
    detail::removeIfPresent(s.tmpPath);
    try {
        if (auto text = detail::readFileIfPresent(s.path)) {
            return readValues(*text, s.path);
        }
    } catch (const ExceptionDamagedFile& e) {
        std::string kept;
        try {
            // Moving the file away lets the next open start from the initial data or empty. This
            // open still fails, so the caller learns of the damage.
            kept = "; kept as " + detail::moveAside(s.folder, s.path);
        } catch (const ExceptionPhysicalStorageError& moveError) {
            // A failed move is added to the message and does not replace the original fault.
            kept = std::string("; ") + moveError.what();
        }
        throw ExceptionDamagedFile(e.what() + kept);
    }
    // Outside the try block: damaged initial data is reported but stays where it is.
    const std::string initPath = s.folder + "/" + kInitialDataFileName;
    if (auto text = detail::readFileIfPresent(initPath)) {
        return readValues(*text, initPath);
    }
    return {};
}

}  // namespace

KeyValueStorage::KeyValueStorage(const std::string& name)
{
    const std::string folder = storageFolder();
    // Comes before makeFolder, so a refused open leaves no folder behind.
    if (takeOne(g_failingOpens)) {
        throw ExceptionStorageLocationNotFound(folder + ": storage " + name + " not found");
    }
    if (detail::makeFolder(folder)) {
        storageLog().LogWarn() << kFolderMadeText + folder;
    }
    const std::string path = folder + "/" + name + kFileSuffix;

    // Held through the loading as well, so two threads opening the same name cannot both read the
    // file and end up with separate states.
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& slot = g_registry[path];
    m_storage = slot.lock();
    if (m_storage) {
        return;
    }
    auto storage = std::make_shared<detail::SharedStorage>();
    storage->folder = folder;
    storage->path = path;
    storage->tmpPath = path + kTmpSuffix;
    try {
        storage->values = loadValues(*storage);
    } catch (...) {
        // Removes the empty slot that the lookup by [] has just added or found expired.
        g_registry.erase(path);
        throw;
    }
    // Entered only after loading has succeeded, so no other object can join a storage without its
    // values.
    slot = storage;
    m_storage = std::move(storage);
}

KeyValueStorage::~KeyValueStorage()
{
    const std::lock_guard<std::mutex> lock(g_registryMutex);
    const auto it = g_registry.find(m_storage->path);
    // Released under the registry lock and after the lookup, which needs its path. If the weak
    // pointer has then expired, this was the last object, and no constructor can join in between.
    m_storage.reset();
    if (it != g_registry.end() && it->second.expired()) {
        g_registry.erase(it);
    }
}

KvsType KeyValueStorage::GetValue(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(m_storage->mutex);
    const auto it = m_storage->values.find(key);
    // Returns a copy, which stays valid after the lock is released and the entry is changed or
    // removed.
    return it != m_storage->values.end() ? it->second : KvsType();
}

void KeyValueStorage::SetValue(const std::string& key, const KvsType& value)
{
    // Done before locking; a refused value leaves the stored one as it was.
    detail::checkStorable(key, value);
    const std::lock_guard<std::mutex> lock(m_storage->mutex);
    m_storage->values.insert_or_assign(key, value);
}

bool KeyValueStorage::HasKey(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(m_storage->mutex);
    return m_storage->values.count(key) != 0;
}

void KeyValueStorage::RemoveKey(const std::string& key)
{
    const std::lock_guard<std::mutex> lock(m_storage->mutex);
    m_storage->values.erase(key);
}

std::vector<std::string> KeyValueStorage::GetAllKeys() const
{
    const std::lock_guard<std::mutex> lock(m_storage->mutex);
    std::vector<std::string> keys;
    keys.reserve(m_storage->values.size());
    for (const auto& entry : m_storage->values) {
        keys.push_back(entry.first);
    }
    return keys;
}

void KeyValueStorage::SyncToStorage()
{
    // Lock order: saveMutex first, then mutex. The values are locked only while the text is made;
    // a change that comes during the disk write goes into the next save.
    const std::lock_guard<std::mutex> saveLock(m_storage->saveMutex);
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(m_storage->mutex);
        text = detail::writeStorageText(m_storage->values);
    }
    // The exchange reads and clears the flag in one step, so one request fails one save.
    detail::replaceFile(m_storage->folder, m_storage->path, m_storage->tmpPath, text, g_failNextSave.exchange(false),
                        g_stepsToKill.load() > 0 ? countFileStep : nullptr);
}

namespace testing {

void failNextOpens(int count) noexcept
{
    g_failingOpens.store(count);
}

void failNextSave() noexcept
{
    g_failNextSave.store(true);
}

void killAtFileStep(int step) noexcept
{
    // For a single save, 1 kills after the temporary is flushed, 2 after the rename and 3 after
    // the folder flush. A larger number carries over into later saves, and 0 turns it off.
    g_stepsToKill.store(step);
}

}  // namespace testing

}  // namespace ara::per
