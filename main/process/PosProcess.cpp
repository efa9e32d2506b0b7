#include "process/PosProcess.h"

#include "process/ProcessSignals.h"
#include "process/SharedHolder.h"
#include "process/StartBanner.h"

#include "app/posApplication.h"
#include "persistency/Persistency.h"
#include "zav/util/StreamLogger.h"
#include "zel/common/logging/LoggingManager.h"

#include "ara/log/logging.h"
#include "vo/com/runtime/component_singleton.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace pos_process {

namespace {

constexpr const char* kAppId = "POS";
constexpr const char* kAppDescription = "POS application";
constexpr const char* kStorageContextId = "DBAC";
constexpr const char* kStorageContextDescription = "Persistency access";
constexpr const char* kDestroyingAppText = "destroying app.";
constexpr const char* kDelayText = "delay before destroying runtime.";
constexpr const char* kDestroyingRuntimeText = "destroying runtime.";
constexpr const char* kExitingText = "exiting main.";
constexpr const char* kReturnCodeText = "Close POS application with return code ";
constexpr const char* kFatalText = "Fatal error in application, not handled exception caught: ";
constexpr const char* kExitValueText = " Exiting application with return value ";
constexpr const char* kEarlySignalText = "Signal taken before the application exists, ending the run once it is built: ";
constexpr std::chrono::seconds kRuntimeDelay{1};

/// The application holder: set right after the application is built, cleared before it ends.
SharedHolder<posApplication> g_application;

/// An end signal taken before the application existed, handed to it once it is set: the run
/// then starts and ends at once, in order, instead of going on as if no signal had come.
struct EarlyEnd {
    std::mutex mutex;
    bool applicationSet = false;
    int signal = 0;
};
EarlyEnd g_earlyEnd;

/// The application's signal handler; false while there is no application.
bool forward(int signal)
{
    return g_application.withObject([signal](posApplication& application) { application.signalHandler(signal); });
}

/// The signal thread's action: the application's signal handler, while there is an application;
/// before there is one an end signal is kept, after it has gone every signal is dropped.
void onSignal(int signal)
{
    if (forward(signal)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_earlyEnd.mutex);
        if (!g_earlyEnd.applicationSet) {
            if (endsTheProcess(signal)) {
                ara::log::LogInfo() << kEarlySignalText << signal;
                g_earlyEnd.signal = signal;
            }
            return;
        }
    }
    (void)forward(signal);  // set in the meantime; nothing once it is cleared
}

/// Holds the application and hands it an end signal that came before.
void setApplication(const std::shared_ptr<posApplication>& application)
{
    int early = 0;
    {
        std::lock_guard<std::mutex> lock(g_earlyEnd.mutex);
        g_application.set(application);
        g_earlyEnd.applicationSet = true;
        early = g_earlyEnd.signal;
    }
    if (early != 0) {
        (void)forward(early);
    }
}

int run(int argc, char** argv)
{
    ara::log::InitLogging(kAppId, kAppDescription, ara::log::LogLevel::kInfo, ara::log::LogMode::kRemote, "");
    logStartBanner();
    zel::common::logging::LoggingManager::getInstance();
    zel::common::logging::LoggingManager::destroyInstance();
    zel::common::logging::LoggingManager::getInstance();
    ZAV::util::StreamLogger::global().installPlatformSink();

    auto runtime = std::make_unique<vo::com::runtime::Component_singleton>("", false);
    SignalThread signals(onSignal);

    auto storage = std::make_unique<Persistency>(
        kStorageName, ara::log::CreateLogger(kStorageContextId, kStorageContextDescription));
    int result = 0;
    {
        auto application = std::make_shared<posApplication>(std::move(storage));
        setApplication(application);
        storage.reset();
        result = application->main(argc, argv);
    }

    ara::log::LogInfo() << kDestroyingAppText;
    g_application.clear();
    ara::log::LogInfo() << kDelayText;
    std::this_thread::sleep_for(kRuntimeDelay);
    ara::log::LogInfo() << kDestroyingRuntimeText;
    runtime.reset();
    ara::log::LogInfo() << kExitingText;
    if (result != 0) {
        ara::log::LogError() << kReturnCodeText << result << ".";
    }
    return result;
}

}  // namespace

int runPos(int argc, char** argv)
{
    blockProcessSignals();
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        ara::log::LogError() << kFatalText << e.what() << kExitValueText << kUnhandledExceptionExitCode << ".";
    }
    g_application.clear();
    return kUnhandledExceptionExitCode;
}

}  // namespace pos_process
