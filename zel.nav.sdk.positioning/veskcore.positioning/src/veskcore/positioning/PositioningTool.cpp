// The positioning tool's set-up: utility contexts, engine build, object lookup and teardown.
#include "veskcore/positioning/PositioningTool.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "lanematching/processor/LaneMatchProcessor.h"
#include "utconfig.h"
#include "uterr.h"
#include "utio.h"
#include "utmemory.h"
#include "utsem.h"
#include "veskcore/positioning/EngineFileCheck.h"
#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/IOWrapper.h"
#include "veskcore/positioning/IOPoolRegistry.h"
#include "veskcore/positioning/PositioningConfig.h"
#include "veskcore/positioning/PositioningErrorInfo.h"
#include "zel/common/utils/Utf8.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpangvelproc.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpsignatures.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vptemp.h"

namespace veskcore {

namespace {

using zel::common::logging::LogLevel;

constexpr ReportSite kInitializeFailed{5, 190};
constexpr ReportSite kDestroyAllFailed{6, 460};
constexpr ReportSite kSysCreateSite{7, 300};
constexpr ReportSite kSysFromConfigFailed{8, 262};
constexpr ReportSite kLookupFailed{9, 352};
// Only the first half of a report site: destroyEngineObjects pairs it with the line its caller
// passes in, so the report tells which failed step led to the teardown.
constexpr Sint32 kDestroyEngineObjects = 17;

constexpr uint16_t kSysCreateNumber = 0x9001;

/// Lock records of the contexts that have a semaphore.
constexpr std::size_t kEngineRecord = 0;
// Each context keeps its own slot in m_pLockRecords, and the same number must be given when it is
// created and when it is destroyed. The base context has no slot, because it gets no semaphore.
constexpr std::size_t kConfigRecord = 1;
constexpr std::size_t kRuntimeRecord = 2;

const char* const kLaneMatchCaught[] = {"Positioning Tool: ", "initializeInternal", " Caught exc.: "};

// The factory lives in a function-local static, so it is set to the default on first use and is
// shared by all tools of the process.
PositioningTool::LaneMatchProcessorFactory& laneMatchProcessorFactory()
{
    static PositioningTool::LaneMatchProcessorFactory factory = &PositioningTool::makeLaneMatchProcessor;
    return factory;
}

/// The sensor objects looked up by name, each with its class test.
template <typename T>
void lookUpByName(VPSystem& system, const char* name, T*& target, Error* pError,
                  void (*failed)(Error*, int, const char*))
{
    VPObject* pObject = nullptr;
    const int result = vpSysGetObjectByName(&system, name, &pObject);
    if (result < 0) {
        failed(pError, result, name);
        return;
    }
    // An unknown name leaves the target as it was, which is why the caller nulls the pointers
    // first. An object of another class makes the cast yield null.
    if (pObject != nullptr) {
        target = dynamic_cast<T*>(pObject);
    }
}

}  // namespace

void PositioningTool::setLaneMatchProcessorFactory(LaneMatchProcessorFactory factory)
{
    laneMatchProcessorFactory() = factory ? std::move(factory) : &PositioningTool::makeLaneMatchProcessor;
}

PositioningTool::LaneMatchProcessorPtr PositioningTool::makeLaneMatchProcessor()
{
    return std::make_shared<zel::nav::sdk::positioning::lanematching::LaneMatchProcessor>();
}

void PositioningTool::report(Error* pError, const ReportSite& site, Sint32 nativeCode, const Error* cause,
                             const WStringList& parameters)
{
    reportAt<PositioningErrorInfo>(pError, site, nativeCode, cause, parameters);
}

PositioningTool::PositioningTool() : m_pOwnGyroProcessor(new ZEL::CGyroProcessor())
{
    // The system and the engine lock already exist here through their member initializers, so
    // registration can take the lock. A virtual call from a constructor runs this class's version,
    // not an override.
    attachGyroProcessor(m_pOwnGyroProcessor.get());
}

PositioningTool::~PositioningTool()
{
    // destroySystem clears the flag, so an earlier explicit teardown is not repeated here. The
    // call runs this class's version even for a derived tool, and an error it reports is dropped
    // with the local object.
    if (m_bSystemCreated) {
        Error local;
        destroySystem(&local);
    }
    m_pLaneMatchProcessor.reset();
    m_pGyroProcessor = nullptr;
}

Uint32 PositioningTool::getRestorePoolId() const
{
    return kPoolRuntimeRestore;
}

Uint32 PositioningTool::getSavePoolId() const
{
    return kPoolRuntimeSave;
}

Uint32 PositioningTool::getDILOutputPoolId() const
{
    return kPoolDILOutput;
}

void PositioningTool::attachGyroProcessor(IPosProcessor* p)
{
    // The pointer is not owned: an outside processor must stay alive until another one, or null,
    // is attached. Null leaves the tool without a gyro processor, and the other methods check for
    // that.
    m_pGyroProcessor = p;
    if (p != nullptr) {
        VeskSimpleMutexLocker lock(m_EngineMutex);
        p->registerSysInfo(m_pSystem.get());
    }
}

void PositioningTool::createContextSemaphore(utUtilities_t& context, std::size_t record)
{
    // A record left from an earlier call is reused; only its reader state is reset. The semaphore
    // is made with the base utilities, so createSystem has to set up the base context before any
    // call to this.
    if (!m_pLockRecords[record]) {
        m_pLockRecords[record].reset(new (std::nothrow) EngineLockRecord());
    }
    if (!m_pLockRecords[record]) {
        return;  // the context goes on without a lock
    }
    m_pLockRecords[record]->resetReaders();
    (void)m_pLockRecords[record]->createSemaphore(&context.hSem, m_BaseUtilities);
}

void PositioningTool::createContextParts(utUtilities_t& context, char tag, Uint32 limit)
{
    const int32_t result =
        utMemCreate(&context.hMem, &context, nullptr, tag, limit, utMemDefaultAlloc, utMemDefaultFree, nullptr, nullptr);
    // A failed memory object does not stop the set-up: the decoded error number is logged and the
    // error list is still created.
    if (result < 0) {
        uint32_t type = 0;
        uint32_t number = 0;
        (void)utErrDecode(result, &type, &number);
        ZEL_LOG(m_Logger, LogLevel::Info, kMemCreateFailed << number);
    }
    (void)utErrCreate(&context.hErrList, &context, kErrorRecords, 1);
}

int PositioningTool::createSystem(Error* pError)
{
    // Both conditions are needed: after a failed build the contexts still exist but the system has
    // lost its signature, and then only the system has to be made again.
    if (m_bSystemCreated && m_pSystem->GetSignature() == VP_SIG_SYSTEM) {
        return 0;
    }
    if (pError != nullptr) {
        pError->clear();
    }
    // The contexts are made once and outlive a failed build. The base context comes first because
    // the semaphores of the other three are created with it.
    if (!m_bSystemCreated) {
        m_BaseUtilities = utUtilities_t{};
        (void)utMemCreate(&m_BaseUtilities.hMem, &m_BaseUtilities, nullptr, kMemoryTag, 0, utMemDefaultAlloc,
                          utMemDefaultFree, nullptr, nullptr);
        m_EngineUtilities = utUtilities_t{};
        createContextSemaphore(m_EngineUtilities, kEngineRecord);
        createContextParts(m_EngineUtilities, kEngineMemoryTag, kEngineMemoryLimit);
        m_ConfigUtilities = utUtilities_t{};
        createContextSemaphore(m_ConfigUtilities, kConfigRecord);
        createContextParts(m_ConfigUtilities, kMemoryTag, 0);
        m_RuntimeUtilities = utUtilities_t{};
        createContextSemaphore(m_RuntimeUtilities, kRuntimeRecord);
        createContextParts(m_RuntimeUtilities, kMemoryTag, 0);
        // Set before the system itself is created, so that destroySystem frees the contexts even
        // when vpSysCreate fails.
        m_bSystemCreated = true;
    }
    // A system without its signature is replaced by a fresh object, which makes every pointer to
    // the old one invalid.
    if (m_pSystem->GetSignature() != VP_SIG_SYSTEM) {
        m_pSystem = std::make_unique<VPSystem>();
    }
    const int result = vpSysCreate(m_pSystem.get(), &m_EngineUtilities);
    // The system object may just have been replaced, so the gyro processor is given the current
    // address; otherwise it would keep a pointer to the destroyed one. This happens before the
    // result is checked.
    if (m_pGyroProcessor != nullptr) {
        m_pGyroProcessor->registerSysInfo(m_pSystem.get());
    }
    if (result < 0) {
        report(pError, kSysCreateSite, 0);
        return UT_ERR(m_EngineUtilities.hErrList, kSysCreateNumber, kSysCreateFailed);
    }
    return 0;
}

void PositioningTool::initialize(PositioningConfig* pConfig, Error* pError)
{
    // The lock is recursive, and the methods called below take it again on the same thread.
    VeskSimpleMutexLocker lock(m_EngineMutex);
    {
        Error local;
        closeDILPlayback(&local);
        // When the playback cannot be closed, the method ends before the new configuration is
        // stored, so the former configuration stays in force and no build is started.
        if (!local.isOk()) {
            report(pError, kInitializeFailed, 0, &local);
            return;
        }
    }
    m_pConfig = pConfig;
    Error local;
    initializeInternal(&local);
    if (!local.isOk()) {
        report(pError, kInitializeFailed, 0, &local);
    }
}

namespace {

const char* const kConfigFileNotRead = "Engine configuration file not read, the engine is not built: ";

const char* const kBuiltFromImage =
    "Engine built from the stored runtime image; its configuration file was not read: ";
const char* const kBuiltFromImageTail = " (a change to it takes effect once no runtime image is stored)";

const char* const kNoLineFault = "no malformed line; a section or value that the engine needs is missing or "
                                 "refused, engine error ";

}  // namespace

bool PositioningTool::buildFromConfigFile(Error* pError)
{
    IOWrapper file;
    // Without a configuration there is no file to read, so what a failed restore may have left is
    // destroyed and the build counts as stopped.
    if (m_pConfig == nullptr) {
        destroyEngineObjects(__LINE__, pError);
        return false;
    }
    const std::string path = zel::common::utils::toUtf8(m_pConfig->getConfigFile());
    // The file is attached only if its name was accepted. If either step fails, the check below
    // gets a null I/O object along with the path.
    const bool attached = file.setFileName(m_pConfig->getConfigFile()) && file.attach(false, m_ConfigUtilities);
    // The file is checked whole first: each fault it has is named once, with its line.
    std::string fault = engineFileFault(path, attached ? file.getIO() : nullptr, m_ConfigUtilities);
    // Stays 0 when the file check finds the fault, so the report then carries native code 0; a
    // negative code shows that the engine itself refused the file.
    int result = 0;
    if (fault.empty()) {
        if (pError != nullptr) {
            pError->clear();  // a restore that failed before does not count
        }
        result = m_pSystem->SysFromConfig(file.getIO(), m_ConfigUtilities.hSem);
        if (result < 0) {
            // The file passed the check line by line, so only the engine's number can be named: a
            // result of -5 ends the text with "engine error -5".
            fault = kNoLineFault + std::to_string(result);
        }
    }
    if (fault.empty()) {
        return true;
    }
    ZEL_LOG(m_Logger, LogLevel::Error, kConfigFileNotRead << path << ": " << fault);
    // Earlier entries are dropped so that the report starts with this build's failure. The
    // teardown comes after it, so a failure there is reported later and not wiped.
    if (pError != nullptr) {
        pError->clear();
    }
    report(pError, kSysFromConfigFailed, result, nullptr, WStringList{L"SysFromConfig"});
    destroyEngineObjects(__LINE__, pError);
    return false;
}

void PositioningTool::initializeInternal(Error* pError)
{
    VeskSimpleMutexLocker lock(m_EngineMutex);
    if (createSystem(pError) == 0) {
        // A result of 0 means the engine was built from a stored image, and the configuration file
        // is skipped. Any other result leads to the configuration-file build.
        if (restoreRuntimeOnInit(pError) == 0) {
            // Said at every start: an edited or damaged configuration file goes unnoticed so long
            // as an image is stored.
            const std::string file =
                m_pConfig != nullptr ? zel::common::utils::toUtf8(m_pConfig->getConfigFile()) : std::string();
            ZEL_LOG(m_Logger, LogLevel::Info, kBuiltFromImage << file << kBuiltFromImageTail);
        } else if (!buildFromConfigFile(pError)) {
            return;  // no gyro reset and no lookup after a build that stopped early
        }
        // Both ways of building end here, because each creates new engine objects and the cached
        // pointers must be fetched again. The lane-match processor follows, as it is handed to the
        // map matcher found by this lookup.
        lookupEngineObjects(pError);
        if (m_pPL != nullptr) {
            attachLaneMatchProcessor();
        }
    }
    // Also reached when createSystem failed; only a stopped configuration build leaves before
    // this.
    if (m_pGyroProcessor != nullptr) {
        m_pGyroProcessor->reset();
    }
}

void PositioningTool::initializeFromConfig(Error* pError)
{
    // Skips the object lookup, the lane-match processor and the gyro reset, so after a successful
    // build the cached engine pointers are only filled by a call to lookupEngineObjects.
    VeskSimpleMutexLocker lock(m_EngineMutex);
    if (createSystem(pError) == 0) {
        (void)buildFromConfigFile(pError);
    }
}

void PositioningTool::attachLaneMatchProcessor()
{
    // The tool's hold on the previous processor is dropped first, so a factory that throws or
    // yields none cannot leave the old one in place. The caller must have checked that m_pPL is
    // not null.
    m_pLaneMatchProcessor.reset();
    try {
        const LaneMatchProcessorFactory& factory = laneMatchProcessorFactory();
        if (factory) {
            m_pLaneMatchProcessor = factory();
        }
    } catch (const std::exception& e) {
        // Printed as one line, for example "Positioning Tool: initializeInternal Caught exc.: "
        // followed by the exception's text. The build goes on without a lane-match processor;
        // exceptions not derived from std::exception pass through.
        std::printf("%s%s%s%s\n", kLaneMatchCaught[0], kLaneMatchCaught[1], kLaneMatchCaught[2], e.what());
        m_pLaneMatchProcessor.reset();
    }
    if (m_pLaneMatchProcessor) {
        (void)vpPLSetLaneMatchProcessor(m_pPL, m_pLaneMatchProcessor);
        return;
    }
    std::printf("%s\n", kLaneMatchNotInitialized);
    std::fflush(stdout);
}

void PositioningTool::setLaneMatchProcessor(const LaneMatchProcessorPtr& processor)
{
    // A null processor is ignored, so this cannot detach one. Without a map matcher the call has
    // no effect and is not remembered for a later build.
    if (processor && m_pPL != nullptr) {
        (void)vpPLSetLaneMatchProcessor(m_pPL, processor);
    }
}

void PositioningTool::clearEngineObjects()
{
    // The gyro processor keeps the objects it found while the system stays the same; handed no
    // system it forgets them, and its next cycle finds the objects of the new build.
    if (m_pGyroProcessor != nullptr) {
        (void)m_pGyroProcessor->process(nullptr);
    }
    // These pointers refer to objects the engine owns, so they are nulled before DestroyAll runs;
    // otherwise later queries would use destroyed objects.
    m_pPL = nullptr;
    m_pFL = nullptr;
    m_pDIL = nullptr;
    m_pGPS = nullptr;
    m_pAngVel = nullptr;
    m_pSpeedPulse = nullptr;
    m_pTemperature = nullptr;
    m_pReverse = nullptr;
}

void PositioningTool::lookupEngineObjects(Error* pError)
{
    // A pointer stays null when its object is missing, of another class or not created.
    clearEngineObjects();
    // Pairs an object id with the function that stores the object. The lambdas capture nothing, so
    // they convert to plain function pointers, and the tool is passed in as an argument.
    struct ById {
        Uint8 id;
        void (*take)(PositioningTool&, VPObject*);
    };
    const ById byId[] = {
        {kPLObjectId,
         [](PositioningTool& t, VPObject* p) {
             PL* pl = dynamic_cast<PL*>(p);
             // The class alone is not enough: an object that exists but was not created lacks the
             // signature and is treated as absent.
             t.m_pPL = pl != nullptr && pl->GetSignature() == VP_SIG_PL ? pl : nullptr;
         }},
        {kFLObjectId,
         [](PositioningTool& t, VPObject* p) {
             FL* fl = dynamic_cast<FL*>(p);
             t.m_pFL = fl != nullptr && fl->GetSignature() == VP_SIG_FL ? fl : nullptr;
         }},
    };
    // A failed lookup is reported with its id as parameter, such as "3" for the map matcher, and
    // the loop goes on, so one missing object does not hide the others.
    for (const ById& entry : byId) {
        VPObject* pObject = nullptr;
        const int result = vpSysGetObject(m_pSystem.get(), entry.id, &pObject);
        if (result < 0) {
            report(pError, kLookupFailed, result, nullptr, WStringList{std::to_wstring(entry.id)});
        } else if (pObject != nullptr) {
            entry.take(*this, pObject);
        }
    }
    // report is protected, so the free template lookUpByName cannot call it; this lambda, written
    // inside a member function, can.
    auto failed = [](Error* e, int result, const char* name) {
        report(e, kLookupFailed, result, nullptr, WStringList{zel::common::utils::fromUtf8(name)});
    };
    lookUpByName(*m_pSystem, kDILName, m_pDIL, pError, failed);
    lookUpByName(*m_pSystem, VP_HOST_NAME_ANGVEL, m_pAngVel, pError, failed);
    lookUpByName(*m_pSystem, VP_HOST_NAME_REVERSE, m_pReverse, pError, failed);
    lookUpByName(*m_pSystem, VP_HOST_NAME_SPEEDPULSE, m_pSpeedPulse, pError, failed);
    lookUpByName(*m_pSystem, VP_HOST_NAME_TEMP, m_pTemperature, pError, failed);
    lookUpByName(*m_pSystem, VP_HOST_NAME_GPS, m_pGPS, pError, failed);
}

void PositioningTool::destroyEngineObjects(Sint32 line, Error* pError)
{
    VeskSimpleMutexLocker lock(m_EngineMutex);
    clearEngineObjects();
    // Without its signature the system has already been destroyed or was never created, and
    // DestroyAll must not run on it.
    if (m_pSystem->GetSignature() != VP_SIG_SYSTEM) {
        return;
    }
    const int result = m_pSystem->DestroyAll();
    if (result != 0) {
        report(pError, ReportSite{kDestroyEngineObjects, line}, result);
    }
}

// Takes the context down in reverse order of its creation. The lock record goes after the
// semaphore that was made over it, and the zeroed handles keep a later call from using destroyed
// objects.
void PositioningTool::destroyContext(utUtilities_t& context, std::size_t record)
{
    (void)utErrDestroy(context.hErrList);
    (void)utMemDestroy(context.hMem);
    (void)utSemDestroy(context.hSem);
    m_pLockRecords[record].reset();
    context = utUtilities_t{};
}

void PositioningTool::destroySystem(Error* pError)
{
    VeskSimpleMutexLocker lock(m_EngineMutex);
    clearEngineObjects();
    // The engine works with the engine context's memory and lock, so its objects go before any
    // context. A failure is reported, but the contexts are still freed.
    if (m_pSystem->GetSignature() == VP_SIG_SYSTEM) {
        const int result = m_pSystem->DestroyAll();
        if (result < 0) {
            report(pError, kDestroyAllFailed, result);
        }
    }
    if (!m_bSystemCreated) {
        return;
    }
    destroyContext(m_ConfigUtilities, kConfigRecord);
    destroyContext(m_RuntimeUtilities, kRuntimeRecord);
    destroyContext(m_EngineUtilities, kEngineRecord);
    // The base context goes last, since the semaphores of the other three were created with it.
    // Clearing the flag lets a later createSystem build everything anew.
    m_pLaneMatchProcessor.reset();
    (void)utMemDestroy(m_BaseUtilities.hMem);
    m_BaseUtilities = utUtilities_t{};
    m_bSystemCreated = false;
}

// Does nothing: the engine and its contexts stay until destroySystem runs.
void PositioningTool::stopPositioning(Error*) {}

}  // namespace veskcore
