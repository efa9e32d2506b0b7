// The positioning tool's runtime images (numbered generations through the I/O pools), DIL
// recording with its command markers, and DIL playback.
#include "veskcore/positioning/PositioningTool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "uterr.h"
#include "veskcore/positioning/Candidate.h"
#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/IOPoolRegistry.h"
#include "veskcore/positioning/IOWrapper.h"
#include "veskcore/positioning/MultiOpenCloseWrapper.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "zel/pos/vp/vpfileblock.h"
#include "zel/pos/vp/vpposprocessor.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpsysrecord.h"
#include "zel/pos/vp/vpsysruntime.h"

namespace veskcore {

namespace {

using zel::common::logging::LogLevel;

// Saves and restores the engine's runtime image and drives DIL recording and playback, all through
// I/O wrappers taken from pools or by id. A save writes one numbered generation to each entry that
// takes writes; a restore opens the readable entries and loads the newest that works. m_Generation
// links the two: both raise it, the next save counts on from it, and a recording is given it.
// Wrappers are attached before the engine uses them and detached afterwards, and the engine calls
// run under the engine mutex. Once an image has replaced engine objects, their pointers must be
// looked up again before use.
constexpr ReportSite kSaveFailed{29, 1012};
constexpr ReportSite kRestoreFailed{30, 905};
constexpr ReportSite kRestoreCleanupFailed{17, 913};
constexpr ReportSite kRecordFailed{33, 1120};
constexpr ReportSite kPlaybackFailed{34, 1190};
constexpr ReportSite kEndRecordFailed{35, 1160};
constexpr ReportSite kClosePlaybackFailed{36, 1240};

constexpr Uint32 kGenerationCeiling = 0xFFFFFFFFu;
constexpr uint16_t kGenerationOverflowNumber = 0x400C;
constexpr uint16_t kWrapperNumber = 0x900F;
/// The engine's runtime type of a full image and the record file's version.
constexpr uint8_t kFullRuntime = 1;
constexpr uint16_t kRecordFileVersion = 257;
constexpr uint8_t kCommandMarkerBlock = 25;
constexpr uint8_t kCommandBegin = 1;
constexpr uint8_t kCommandEnd = 2;

// Raised texts.
const char* const kGenerationOverflow = "Generation overflow";
const char* const kNoDataSaved = "Saving runtime failed (no data has been saved)";
const char* const kNullWrapper = "Got unexpected NULL I/O wrapper";
const char* const kOpeningFailed = "Opening I/O wrapper failed";
const char* const kNoPool = "No I/O pool found";
const char* const kRestoreDataFailed = "Restoring runtime data failed";
const char* const kManyOutputs = "More than one I/O wrapper found for DIL output, using only first one";
const char* const kClosingWrapperFailed = "Closing wrapper failed.";
const char* const kTxtCloseFailed = "utIOClose failed.";
const char* const kManyOutputsTrace = "More than one I/O wrapper found for DIL output.";
const wchar_t* const kRetrievingFailed = L"Retrieving I/O wrapper failed.";
const wchar_t* const kOpeningFailedText = L"Opening I/O wrapper failed";
const wchar_t* const kRecordData = L"vpSysRecordData";

// Logged texts.
const char* const kSaveResult = "PositioningTool::saveRuntimeInformation - result: ";
const char* const kAboutToSave = "PositioningTool: About to save runtime generation ...";
const char* const kSavedTo = "PositioningTool: Successfully saved data to ";
const char* const kSavingRuntime = "PositioningTool: Saving runtime ";
const char* const kNotTaken = "PositioningTool: Runtime not saved, its store takes no writes now: ";
const char* const kAboutToRestore = "PositioningTool: About to restore runtime ...";
const char* const kRestoreCandidate = "PositioningTool: Restore candidate: ";
const char* const kWrapper = "PositioningTool: Wrapper ";
const char* const kNotUsable = " not usable.";
const char* const kTryRestore = "PositioningToolNew:  Try to restore runtime from ";
const char* const kRestoredFrom = "PositioningToolNew: Successfully restored runtime from ";
const char* const kRestoringRuntime = "PositioningTool: Restoring runtime ";
const char* const kGeneration = " generation: ";
const char* const kStartRecording = " PositioningTool::startDILRecording m_DILRecordRuns : ";
const char* const kStartRecordingTime = " PositioningTool::startDILRecording TS:";
const char* const kFlushRecord = " PositioningTool::flushDILRecord m_DILRecordRuns : ";
const char* const kStopRecording = " PositioningTool::stopDILRecording m_DILRecordRuns : ";
const char* const kSucceeded = "succeeded";
const char* const kFailed = "failed";

const char* flagText(bool flag)
{
    return flag ? "true" : "false";
}

// Puts a warning on the context's error list and returns its code, which a caller can pass on as
// its own result, as the failed restore does.
int32_t warn(const utUtilities_t& context, const char* text)
{
    return UT_ERR_SET(context.hErrList, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_WARNING, kWrapperNumber, text);
}

}  // namespace

// --- saving ---

void PositioningTool::saveRuntimeInformation(bool, Error* pError)
{
    // The unnamed flag has no effect. This overload counts the generation up itself, while the
    // other one takes the number from its caller.
    const int result = saveNextGeneration();
    ZEL_LOG(m_Logger, LogLevel::Info, kSaveResult << result);
    if (result != 0) {
        report(pError, kSaveFailed, result);
    }
}

void PositioningTool::saveRuntimeInformation(Uint32 generation, Error* pError)
{
    const int result = saveRuntimeGeneration(generation, m_RuntimeUtilities);
    ZEL_LOG(m_Logger, LogLevel::Info, kSaveResult << result);
    if (result != 0) {
        report(pError, kSaveFailed, result);
    }
}

int PositioningTool::saveNextGeneration()
{
    // One more than the highest value would wrap to 0, and the new image would then rank as the
    // oldest at a restore.
    if (m_Generation == kGenerationCeiling) {
        return UT_ERR_SET(m_RuntimeUtilities.hErrList, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_ERROR,
                          kGenerationOverflowNumber, kGenerationOverflow);
    }
    return saveRuntimeGeneration(m_Generation + 1, m_RuntimeUtilities);
}

// Writes the same generation to each entry of the save pool, and one written image is enough for
// success. With one entry refusing, one failing and one written, the result is 0.
int PositioningTool::saveRuntimeGeneration(Uint32 generation, const utUtilities_t& context)
{
    ZEL_LOG(m_Logger, LogLevel::Info, kAboutToSave << generation);
    // Raised before anything is written and kept if the save fails, so a failed number is not used
    // again by saveNextGeneration: from 7, a failed save of 8 is followed by 9. A smaller number
    // given by the caller is written as it is but does not lower the counter.
    m_Generation = std::max(m_Generation, generation);
    bool saved = false;
    bool attempted = false;
    std::string refusing;
    IOPool* pool = getIOPool(getSavePoolId());
    if (pool != nullptr && !pool->empty()) {
        VeskSimpleMutexLocker lock(m_EngineMutex);
        for (IVeskIOWrapper* entry : *pool) {
            if (entry == nullptr) {
                (void)warn(context, kNullWrapper);
                continue;
            }
            if (!entry->takesWrites()) {
                refusing += (refusing.empty() ? "" : ", ") + entry->getFileName();
                continue;  // not a failure: the store is closed for writes (before a shutdown)
            }
            // Set before the attach, so an entry that fails to open counts as a failed save and
            // not as a store that refused.
            attempted = true;
            entry->setGeneration(generation);
            int32_t last = 0;
            if (entry->attach(true, context)) {
                last = vpSysSaveRuntime(m_pSystem.get(), entry->getIO(), kFullRuntime, generation);
                if (last >= 0) {
                    ZEL_LOG(m_Logger, LogLevel::Info, kSavedTo << entry->getFileName());
                    saved = true;
                }
            } else {
                last = warn(context, kOpeningFailed);
            }
            // Reached on both paths, so detach also runs after a failed attach. A failing detach
            // is traced but does not undo a successful save.
            if (!entry->detach()) {
                (void)UT_ERR_TRACE(context.hErrList, last, kClosingWrapperFailed);
            }
        }
    }
    if (saved) {
        ZEL_LOG(m_Logger, LogLevel::Info, kSavingRuntime << kSucceeded);
        return 0;
    }
    // Holds only when no entry was tried and at least one refused. A missing or empty pool leaves
    // the list empty and ends in the error below, and so does a refusal beside a failed attempt.
    if (!attempted && !refusing.empty()) {
        ZEL_LOG(m_Logger, LogLevel::Info, kNotTaken << refusing);
        return 0;
    }
    const int32_t code =
        UT_ERR_SET(context.hErrList, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_ERROR, kWrapperNumber, kNoDataSaved);
    ZEL_LOG(m_Logger, LogLevel::Info, kSavingRuntime << kFailed);
    return code;
}

// --- restoring ---

int PositioningTool::restoreRuntimeInformation(const utUtilities_t& context)
{
    ZEL_LOG(m_Logger, LogLevel::Info, kAboutToRestore);
    IOPool* pool = getIOPool(getRestorePoolId());
    // An empty pool is not caught here; it yields no candidates and fails with the same warning at
    // the end.
    if (pool == nullptr) {
        (void)warn(context, kNoPool);
        const int32_t code = warn(context, kRestoreDataFailed);
        ZEL_LOG(m_Logger, LogLevel::Info, kRestoringRuntime << kFailed);
        return code;
    }

    // Every entry that opens for reading (an RNF entry verifies its image and reads its
    // generation), newest generation first, the pool's order among equals.
    std::vector<std::unique_ptr<MultiOpenCloseWrapper>> candidates;
    for (IVeskIOWrapper* entry : *pool) {
        if (entry == nullptr) {
            continue;
        }
        // The pool keeps its entry; the wrapper made here lives only for this restore.
        auto candidate = std::make_unique<MultiOpenCloseWrapper>(entry);
        const bool attached = candidate->attach(true, context);
        // A candidate stays attached and open from here until the closing loop, so it can be
        // ranked first and loaded later.
        if (attached && utIOOpen(candidate->getIO(), UT_IO_MODE_READ) >= 0) {
            ZEL_LOG(m_Logger, LogLevel::Info,
                    kRestoreCandidate << candidate->getFileName() << kGeneration << candidate->getGeneration());
            candidates.push_back(std::move(candidate));
            continue;
        }
        // Only an entry that was attached but could not be opened needs the detach.
        if (attached && !candidate->detach()) {
            (void)UT_ERR_TRACE(context.hErrList, 0, kClosingWrapperFailed);
        }
        ZEL_LOG(m_Logger, LogLevel::Info, kWrapper << candidate->getFileName() << kNotUsable);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::unique_ptr<MultiOpenCloseWrapper>& a,
                        const std::unique_ptr<MultiOpenCloseWrapper>& b) {
                         return FilterWrapper::generationBefore(a.get(), b.get());
                     });
    // After sorting, the front is the newest. Taking over its number, even if its image then fails
    // to load, makes the next save rank above the images found: with 12 and 9 in the pool and a
    // lower counter, the next save is 13.
    if (!candidates.empty()) {
        m_Generation = std::max(m_Generation, candidates.front()->getGeneration());
    }
    // Stays 0 when none of the candidates loads.
    m_RestoredGeneration = 0;

    bool restored = false;
    {
        VeskSimpleMutexLocker lock(m_EngineMutex);
        for (const auto& candidate : candidates) {
            ZEL_LOG(m_Logger, LogLevel::Info,
                    kTryRestore << candidate->getFileName() << kGeneration << candidate->getGeneration());
            // The first image that loads ends the search; a failure moves on to the next older
            // one.
            if (vpSysFromRuntime(m_pSystem.get(), candidate->getIO(), context.hSem) >= 0) {
                m_RestoredPoolId = getRestorePoolId();
                m_RestoredGeneration = candidate->getGeneration();
                ZEL_LOG(m_Logger, LogLevel::Info,
                        kRestoredFrom << candidate->getFileName() << kGeneration << m_RestoredGeneration);
                restored = true;
                break;
            }
            // Clears what the failed attempt may have left in the gyro processor before another
            // image is loaded.
            if (m_pGyroProcessor != nullptr) {
                m_pGyroProcessor->reset();
            }
        }
        // Each candidate was opened above, so each is closed here, whether it was tried or not.
        // The close needs the wrapper's I/O handle and therefore comes before the detach. Errors
        // are traced without changing the restore's result.
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            const int32_t closed = utIOClose((*it)->getIO());
            if (closed < 0) {
                (void)UT_ERR_TRACE(context.hErrList, closed, kTxtCloseFailed);
            }
            if (!(*it)->detach()) {
                (void)UT_ERR_TRACE(context.hErrList, 0, kClosingWrapperFailed);
            }
        }
        // Destroys the temporary wrappers while the engine mutex is still held.
        candidates.clear();
    }
    if (!restored) {
        const int32_t code = warn(context, kRestoreDataFailed);
        ZEL_LOG(m_Logger, LogLevel::Info, kRestoringRuntime << kFailed);
        return code;
    }
    ZEL_LOG(m_Logger, LogLevel::Info, kRestoringRuntime << kSucceeded);
    return 0;
}

int PositioningTool::restoreRuntimeOnInit(Error* pError)
{
    // restoreRuntimeInformation locks the same mutex again on this thread, so m_EngineMutex has to
    // allow nested locking. restoreRuntimeIfNeeded relies on that too.
    VeskSimpleMutexLocker lock(m_EngineMutex);
    const int result = restoreRuntimeInformation(m_RuntimeUtilities);
    if (result == 0) {
        // Turns later calls of restoreRuntimeIfNeeded into no-ops.
        m_bRuntimeRestored = true;
        return 0;
    }
    m_RestoredPoolId = 0;
    report(pError, kRestoreFailed, result);
    // After a failed restore the map matcher's contents are destroyed, so the tool does not go on
    // with a partly loaded state. Type and signature are both checked before the object is
    // touched. A failed lookup is reported, but the method still returns the restore's own code.
    VPObject* pObject = nullptr;
    const int found = vpSysGetPL(m_pSystem.get(), &pObject);
    if (found < 0) {
        report(pError, kRestoreCleanupFailed, found);
    } else if (PL* pPL = dynamic_cast<PL*>(pObject); pPL != nullptr && pPL->GetSignature() == VP_SIG_PL) {
        (void)vpPLDestroyAll(pPL);
    }
    return result;
}

void PositioningTool::restoreRuntimeIfNeeded(Error* pError)
{
    if (m_bRuntimeRestored) {
        return;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    const int result = restoreRuntimeInformation(m_RuntimeUtilities);
    if (result != 0) {
        report(pError, kRestoreFailed, result);
        return;
    }
    // The image may have built new sensor objects: the pointers of the old ones go.
    Error lookup;
    lookupEngineObjects(&lookup);
    // Reads through m_pPL, so it has to follow the lookup.
    refreshStatusCache();
}

// --- DIL recording ---

IVeskIOWrapper* PositioningTool::getDILOutputWrapper()
{
    IOPool* pool = getIOPool(getDILOutputPoolId());
    if (pool == nullptr || pool->empty()) {
        return nullptr;
    }
    // Several outputs are a warning, not an error: the recording goes to the first entry, and the
    // flush and the stop pick that same one.
    if (pool->size() > 1) {
        const int32_t code = warn(m_ConfigUtilities, kManyOutputs);
        (void)UT_ERR_TRACE(m_ConfigUtilities.hErrList, code, kManyOutputsTrace);
    }
    return pool->front();
}

void PositioningTool::startDILRecording(Error* pError)
{
    ZEL_LOG(m_Logger, LogLevel::Info, kStartRecording << flagText(m_DILRecordRuns));
    if (m_DILRecordRuns || m_pConfig == nullptr || !m_pConfig->isRecordDILFileEnabled()) {
        return;
    }
    IVeskIOWrapper* output = getDILOutputWrapper();
    if (output == nullptr || !output->attach(true, m_ConfigUtilities)) {
        return;
    }
    const Uint32 start = getLastTimestamp();
    VeskSimpleMutexLocker lock(m_EngineMutex);
    ZEL_LOG(m_Logger, LogLevel::Info, kStartRecordingTime << start);
    const int result =
        vpSysRecordData(m_pSystem.get(), start, output->getIO(), nullptr, kRecordFileVersion, m_Generation);
    if (result >= 0) {
        // The output stays attached from here until stopDILRecording; only a failed start detaches
        // it straight away.
        m_DILRecordRuns = true;
        return;
    }
    // pError is the target of the report and may already hold an earlier error, so that one is
    // copied out first and passed along as a separate object.
    const Error held = pError != nullptr ? *pError : Error();
    report(pError, kRecordFailed, result, &held, WStringList{kRecordData});
    (void)output->detach();
}

void PositioningTool::flushDILRecord()
{
    ZEL_LOG(m_Logger, LogLevel::Info, kFlushRecord << flagText(m_DILRecordRuns));
    // Outside a recording the output is not looked up at all.
    if (m_DILRecordRuns) {
        if (IVeskIOWrapper* output = getDILOutputWrapper()) {
            output->flush();
        }
    }
}

int PositioningTool::stopDILRecording(Error* pError)
{
    ZEL_LOG(m_Logger, LogLevel::Info, kStopRecording << flagText(m_DILRecordRuns));
    if (!m_DILRecordRuns) {
        return 0;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    const int result = vpSysEndRecord(m_pSystem.get());
    if (result < 0) {
        report(pError, kEndRecordFailed, result);
    } else if (IVeskIOWrapper* output = getDILOutputWrapper()) {
        (void)output->detach();
    }
    // Cleared whether or not the engine ended the record cleanly, so a later startDILRecording can
    // try again.
    m_DILRecordRuns = false;
    return result;
}

int PositioningTool::recordCommandMarker(Uint8 id, Uint32 counter)
{
    VeskSimpleMutexLocker lock(m_EngineMutex);
    // The header announces the size of the counter that follows it, 4 bytes, so the two must
    // change together. Begin and end markers share the block type and differ only in the id, 1 or
    // 2.
    const VPHeader header{kCommandMarkerBlock, id, static_cast<uint16_t>(sizeof counter)};
    return vpSysRecordBlock(m_pSystem.get(), &header, &counter);
}

int PositioningTool::recordCommandBegin(Uint32 counter)
{
    return recordCommandMarker(kCommandBegin, counter);
}

int PositioningTool::recordCommandEnd(Uint32 counter)
{
    return recordCommandMarker(kCommandEnd, counter);
}

// --- DIL playback ---

void PositioningTool::openDILPlayback(Error* pError)
{
    {
        // An earlier playback is closed first. The local error shows whether that close failed,
        // regardless of what the caller's error already holds, and becomes the cause in the
        // report.
        Error local;
        closeDILPlayback(&local);
        if (!local.isOk()) {
            report(pError, kPlaybackFailed, 0, &local);
            return;
        }
    }
    IVeskIOWrapper* source = getIOWrapper(kWrapperDILPlayback);
    if (source == nullptr) {
        report(pError, kPlaybackFailed, 0, nullptr, WStringList{kRetrievingFailed});
        return;
    }
    (void)source->detach();
    // The file name is changed between the detach above and the attach below, while the wrapper is
    // not in use. Outside playback mode, with no source file configured or with a wrapper that is
    // not an IOWrapper, the wrapper keeps its own source.
    if (m_pConfig != nullptr && m_pConfig->getPositioningToolMode() == kModePlaybackDIL) {
        auto* file = dynamic_cast<IOWrapper*>(source);
        if (file != nullptr && !m_pConfig->getDILSourceFile().empty()) {
            (void)file->setFileName(m_pConfig->getDILSourceFile());
        }
    }
    if (!source->attach(true, m_EngineUtilities)) {
        report(pError, kPlaybackFailed, 0, nullptr, WStringList{kOpeningFailedText});
        return;
    }
    VeskSimpleMutexLocker lock(m_EngineMutex);
    // Set before the result is known, so closeDILPlayback also closes the play file after a failed
    // start.
    m_pDILPlayWrapper = source;
    Uint32 start = getLastTimestamp();
    const int result = vpSysPlayData(m_pSystem.get(), source->getIO(), &start, nullptr);
    {
        VeskSimpleMutexLocker time(m_TimestampMutex);
        // Assigned directly because updateTimestamp would drop a small step back: with 9000
        // stored, a record starting at 6000 would leave the time at 9000. The timestamp mutex is
        // taken inside the engine mutex here, so code holding the timestamp mutex must not wait
        // for the engine mutex.
        m_Timestamp = start;
    }
    if (result < 0) {
        (void)source->detach();
        report(pError, kPlaybackFailed, result);
        return;
    }
    // The record's image built new engine objects.
    Error lookup;
    lookupEngineObjects(&lookup);
    refreshStatusCache();
}

void PositioningTool::closeDILPlayback(Error* pError)
{
    VeskSimpleMutexLocker lock(m_EngineMutex);
    // Without an open playback there is nothing to do, which lets openDILPlayback call this
    // unconditionally.
    if (m_pDILPlayWrapper == nullptr) {
        return;
    }
    bool reported = false;
    const int result = vpSysClosePlayFile(m_pSystem.get());
    if (result != 0) {
        report(pError, kClosePlaybackFailed, result);
        reported = true;
    }
    // The detach comes first in the condition, so it runs even after a reported failure; only the
    // second report is suppressed.
    if (!m_pDILPlayWrapper->detach() && !reported) {
        report(pError, kClosePlaybackFailed, 0);
    }
    m_pDILPlayWrapper = nullptr;
}

// Plays one step and hands out its candidate in candidate units. Both pointers may be null, and
// they are written only when the step succeeds.
bool PositioningTool::playStep(VPCandidate* pCandidate, Uint32* pPlayTime)
{
    uint32_t stepTime = 0;
    int32_t playTime = 0;
    uint8_t end = 0;
    VPCandidate candidate;
    vpPLCandidateInit(&candidate);
    int result = 0;
    {
        // One step: a failed one ends the playback with its error kept in the engine's list.
        VeskSimpleMutexLocker lock(m_EngineMutex);
        result = vpSysPlayStep(m_pSystem.get(), &stepTime, &candidate, &playTime, &end);
    }
    if (result != 0) {
        return false;
    }
    if (pCandidate != nullptr) {
        *pCandidate = toCandidateUnits(candidate);
    }
    // Goes through the usual time rule, so a step time of 0 or a small step back leaves the time
    // base alone. The engine mutex has been released by now.
    updateTimestamp(stepTime);
    {
        // getPlayTime reads the play time under this same mutex.
        VeskSimpleMutexLocker lock(m_TimestampMutex);
        m_PlayTime = static_cast<Uint32>(playTime);
    }
    if (pPlayTime != nullptr) {
        *pPlayTime = static_cast<Uint32>(playTime);
    }
    return true;
}

bool PositioningTool::playStep(Candidate* pCandidate, Uint32* pPlayTime)
{
    VPCandidate candidate;
    // A null candidate is passed on as null, which spares the conversion when only the time is
    // wanted.
    if (!playStep(pCandidate != nullptr ? &candidate : nullptr, pPlayTime)) {
        return false;
    }
    if (pCandidate != nullptr) {
        *pCandidate = Candidate(candidate);
    }
    return true;
}

}  // namespace veskcore
