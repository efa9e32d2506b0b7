/*
 * Hands out loggers by name and builds the writers and back ends behind them from a configuration.
 * A request for an unknown name looks up its specification text, splits it into pairs of back end
 * and level, and creates or reuses a back end for each descriptor. Writers and back ends are
 * cached in maps under one mutex, which methods lock again while calling each other, so it must be
 * recursive. The first logger request installs the built-in configuration if none is set; a new
 * configuration refills existing writers in place.
 */
#include "zel/common/logging/LoggingManager.h"

#include "zel/common/errors/BaseException.h"
#include "zel/common/errors/AssertFatal.h"
#include "zel/common/errors/FatalError.h"
#include "zel/common/logging/AraLogBackEnd.h"
#include "zel/common/logging/AsyncLogBackEnd.h"
#include "zel/common/logging/BackEndDescriptor.h"
#include "zel/common/logging/ChannelLogBackEnd.h"
#include "zel/common/logging/FileBasedLogBackEnd.h"
#include "zel/common/logging/IniFileBasedLogManagerConfiguration.h"
#include "zel/common/logging/KlogBackEnd.h"
#include "zel/common/logging/ModulePatternSelector.h"
#include "zel/common/logging/PatternLogLayout.h"
#include "zel/common/logging/SplitString.h"
#include "zel/common/logging/StreamRefLogBackEnd.h"
#include "zel/common/system/MutexGuard.h"
#include "zel/common/system/OnceInit.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace zel::common::logging {

namespace {
const char* const kInstanceMissing = "s_TheLoggingManager != NULL";
const char* const kWriterMissing = "theLogger.get() != NULL";
const char* const kCreationFailed = "Exception during logger creation: ";
const char* const kCreationFailedUnknown = "Unkonwn exception during logger creation";
const char* const kDestructorFailed = "Dtor of LoggingManager: unknown exception";
const char* const kSelectorPrefix = "Pattern.ModuleSelector.";
const char* const kSelectorKeys = "Keys";
const char kDescriptorSeparator = ' ';
const char kNameSeparator = '.';
constexpr errors::FatalSite kShutdownErrorSite{"zel.common/src/zel/common/logging/LoggingManager", 427};

std::atomic<LoggingManager*> s_instance{nullptr};
/// The once object of the instance's creation; destroyInstance replaces it by a fresh one so that
/// a later getInstance creates a new instance.
system::OnceInit*& instanceOnce()
{
    static system::OnceInit* once = new system::OnceInit();
    return once;
}

/// Set while this thread reports a failed logger creation, so a failing report does not recurse.
thread_local bool t_reportingFailure = false;
/// Set when the report's own logger could not be created either.
thread_local bool t_reportLoggerFailed = false;
}  // namespace

LoggingManager& LoggingManager::getInstance()
{
    // The acquire load pairs with the release store below, so a non-null pointer implies a fully
    // constructed manager.
    LoggingManager* instance = s_instance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return *instance;
    }
    LoggingManager* created = nullptr;
    instanceOnce()->init<LoggingManager>(created, []() -> LoggingManager* {
        LoggingManager* existing = s_instance.load(std::memory_order_acquire);
        if (existing == nullptr) {
            existing = new LoggingManager();
            s_instance.store(existing, std::memory_order_release);
        }
        return existing;
    });
    instance = s_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        throw errors::FatalError(kInstanceMissing);
    }
    return *instance;
}

void LoggingManager::destroyInstance()
{
    LoggingManager* instance = s_instance.load(std::memory_order_acquire);
    // The instance is deleted while s_instance still points to it, so a getInstance call made
    // during its shutdown finds this object instead of creating another. References obtained
    // earlier dangle afterwards, so no other thread may be using the manager.
    delete instance;
    delete instanceOnce();
    instanceOnce() = new system::OnceInit();
    s_instance.store(nullptr, std::memory_order_release);
}

LoggingManager::LoggingManager()
{
    const char* channel = std::getenv(kChannelVariable);
    // A variable that is set but empty counts as unset, and the program's short name takes its
    // place.
    m_applicationName = channel != nullptr && channel[0] != '\0' ? channel : program_invocation_short_name;
}

LoggingManager::~LoggingManager()
{
    try {
        {
            // The flag goes up before shutdown clears m_configured; otherwise a getLogger call
            // during teardown would install the built-in configuration again.
            system::MutexGuard guard(m_mutex);
            m_shuttingDown = true;
        }
        shutdown();
    } catch (...) {
        std::puts(kDestructorFailed);
    }
}

void LoggingManager::release()
{
    destroyInstance();
}

void LoggingManager::shutdown()
{
    try {
        system::MutexGuard guard(m_mutex);
        if (!m_configured) {
            return;
        }
        // Writers are emptied first, so surviving Logger handles no longer reach a back end once
        // the cached ones are closed. A back end found in both places is closed more than once,
        // and close has to tolerate that.
        for (auto& [name, writer] : m_loggers) {
            if (writer) {
                writer->clearBackEnds();
            }
        }
        m_loggers.clear();
        for (auto& [descriptor, backEnd] : m_backEnds) {
            if (backEnd) {
                backEnd->close();
            }
        }
        m_backEnds.clear();
        m_configured = false;
        m_configuration.reset();
    } catch (...) {
        ASSERT_FATAL_AT(kShutdownErrorSite, "Unknown exception");
    }
}

Logger LoggingManager::getLogger(const std::string& name)
{
    {
        system::MutexGuard guard(m_mutex);
        // Configuring under the lock makes concurrent first callers wait and then find
        // m_configured set.
        if (!m_configured && !m_shuttingDown) {
            configure(kConfigurationPath, kSection);
        }
    }
    const std::string loggerName = name.empty() ? kUnnamedLogger : name;
    std::shared_ptr<LogWriter> writer;
    {
        system::MutexGuard guard(m_mutex);
        const auto found = m_loggers.find(loggerName);
        if (found != m_loggers.end() && found->second) {
            writer = found->second;
        }
    }
    if (!writer) {
        // The lock was released after the lookup, so another thread may have added the name by
        // now; createLogWriter checks again under its own lock.
        writer = createLogWriter(loggerName);
    }
    if (!writer) {
        throw errors::FatalError(kWriterMissing);
    }
    return Logger(writer);
}

// The writer is stored only after it is configured. When configuration throws, the map keeps a
// null entry, which getLogger treats as absent, so the next request tries again; the caller still
// gets this writer with the back ends added before the failure.
std::shared_ptr<LogWriter> LoggingManager::createLogWriter(const std::string& name)
{
    std::shared_ptr<LogWriter> writer;
    std::string failure;
    bool shuttingDown = false;
    {
        system::MutexGuard guard(m_mutex);
        try {
            std::shared_ptr<LogWriter>& entry = m_loggers[name];
            if (entry) {
                return entry;
            }
            writer = std::make_shared<LogWriter>(name);
            configureLogWriter(name, *writer);
            m_loggers[name] = writer;
        } catch (const errors::BaseException& exception) {
            failure = std::string(kCreationFailed) + exception.what();
        } catch (...) {
            failure = kCreationFailedUnknown;
        }
        shuttingDown = m_shuttingDown;
    }
    // Reporting waits until the guard is gone, because it calls getLogger and may write to back
    // ends. During shutdown the failure is dropped.
    if (!failure.empty() && !shuttingDown) {
        reportCreationFailure(failure);
    }
    return writer;
}

// Reports through the manager's own logger, falling back to standard error. If creating that
// logger fails too, createLogWriter calls this method again on the same thread; the inner call
// prints its text and sets the flag, and the outer call then prints the first text there as well.
void LoggingManager::reportCreationFailure(const std::string& text)
{
    if (t_reportingFailure) {
        t_reportLoggerFailed = true;  // the report's own logger failed as well
        std::cerr << text << std::endl;
        return;
    }
    t_reportingFailure = true;
    t_reportLoggerFailed = false;
    try {
        Logger logger = getLogger(kOwnLoggerName);
        if (t_reportLoggerFailed) {
            std::cerr << text << std::endl;
        } else {
            ScopedLogger statement = logger.log(LogLevel::Error);
            if (std::ostream* out = statement.getStream()) {
                *out << text << std::endl;
            }
        }
    } catch (...) {
        std::cerr << text << std::endl;
    }
    t_reportingFailure = false;
}

// Reads the specification as alternating descriptors and levels: "A Info B Debug" adds A at Info
// and B at Debug. Empty pieces are skipped, so repeated spaces do not shift the pairs, and a
// descriptor without a following level adds nothing.
void LoggingManager::configureLogWriter(const std::string& name, LogWriter& writer)
{
    const std::vector<std::string> pieces = splitString(findLoggerSpec(name), kDescriptorSeparator);
    std::string backEndDescriptor;
    for (const std::string& piece : pieces) {
        if (piece.empty()) {
            continue;
        }
        if (backEndDescriptor.empty()) {
            backEndDescriptor = piece;
            continue;
        }
        std::istringstream in(piece);
        LogLevel level = LogLevel::Trace;
        in >> level;
        writer.addBackEnd(getBackEnd(backEndDescriptor), level);
        backEndDescriptor.clear();
    }
}

// Tries the most specific source first. For logger a.b in application srv the order is a.b, a,
// srv.a.b, srv.a, srv, then the default key and finally the fallback descriptor. The guard keeps
// the configuration from being swapped between these steps.
std::string LoggingManager::findLoggerSpec(const std::string& name)
{
    system::MutexGuard guard(m_mutex);
    std::string descriptor = lookupLoggerSpec(name);
    if (descriptor.empty()) {
        descriptor = lookupLoggerSpec(m_applicationName + kNameSeparator + name);
    }
    if (descriptor.empty() && m_configuration) {
        descriptor = m_configuration->getLoggerSpec(kDefaultLoggerKey);
    }
    if (descriptor.empty()) {
        descriptor = kFallbackDescriptor;
    }
    return descriptor;
}

std::string LoggingManager::lookupLoggerSpec(const std::string& name)
{
    system::MutexGuard guard(m_mutex);
    if (!m_configuration) {
        return std::string();
    }
    std::string descriptor = m_configuration->getLoggerSpec(name);
    std::vector<std::string> pieces = splitString(name, kNameSeparator);
    // Each round drops the last name part, so a.b.c falls back to a.b and then a; the size test
    // leaves at least one part.
    while (descriptor.empty() && pieces.size() >= 2) {
        pieces.pop_back();
        descriptor = m_configuration->getLoggerSpec(joinStrings(pieces, 0, kNameSeparator));
    }
    return descriptor;
}

bool LoggingManager::configure(const std::string&, const std::string&)
{
    return configureFromText(kBuiltInLoggingConfiguration);
}

bool LoggingManager::configureFromText(const std::string& text)
{
    return setConfiguration(std::make_shared<IniFileBasedLogManagerConfiguration>(text));
}

bool LoggingManager::setConfiguration(std::shared_ptr<LogManagerConfiguration> configuration)
{
    system::MutexGuard guard(m_mutex);
    if (configuration == m_configuration && m_configured) {
        return m_configured;
    }
    // A null configuration is accepted: time stamps are on, and specification lookups end at the
    // fallback descriptor.
    m_configuration = std::move(configuration);
    m_printTimeStamp = m_configuration ? m_configuration->printTimeStamp() : true;
    m_configured = true;
    const auto loggers = m_loggers;  // reconfiguring may add entries
    for (const auto& [name, writer] : loggers) {
        if (writer) {
            reconfigureLogger(writer);
        }
    }
    return m_configured;
}

void LoggingManager::reconfigureLogger(const std::shared_ptr<LogWriter>& writer)
{
    system::MutexGuard guard(m_mutex);
    // The writer is emptied and refilled rather than replaced, so existing Logger handles see the
    // new back ends. Closed back ends that remain in the cache are handed out again by getBackEnd,
    // so they must accept events after close.
    writer->clearBackEnds();
    configureLogWriter(writer->getName(), *writer);
    m_loggers.emplace(writer->getName(), writer);
}

void LoggingManager::reconfigureLoggers(const std::string& prefix)
{
    system::MutexGuard guard(m_mutex);
    const auto loggers = m_loggers;
    for (const auto& [name, writer] : loggers) {
        // This compares characters, not dotted parts: the prefix net also matches network, and an
        // empty prefix matches every writer.
        if (writer && name.compare(0, prefix.size(), prefix) == 0) {
            reconfigureLogger(writer);
        }
    }
}

std::string LoggingManager::getApplicationName() const
{
    return m_applicationName;
}

bool LoggingManager::getPrintTimeStamp() const
{
    system::MutexGuard guard(m_mutex);
    return m_printTimeStamp;
}

// A null writer counts as no entry, and the next getLogger creates a fresh one. Handles given out
// earlier keep the writer they hold.
void LoggingManager::setLogWriter(const std::string& name, std::shared_ptr<LogWriter> writer)
{
    system::MutexGuard guard(m_mutex);
    m_loggers[name] = std::move(writer);
}

// A back end stored here is used instead of creating one for that descriptor, and it gets no
// layout from the manager. Writers already configured keep their old one until they are
// reconfigured.
void LoggingManager::setBackEnd(const std::string& descriptor, std::shared_ptr<LogBackEnd> backEnd)
{
    system::MutexGuard guard(m_mutex);
    m_backEnds[descriptor] = std::move(backEnd);
}

bool LoggingManager::removeBackEnd(const std::string& descriptor)
{
    system::MutexGuard guard(m_mutex);
    return m_backEnds.erase(descriptor) > 0;
}

void LoggingManager::registerBackEndFactory(const std::string& kind, std::shared_ptr<BackEndFactory> factory)
{
    system::MutexGuard guard(m_mutex);
    m_factories[kind] = std::move(factory);
}

void LoggingManager::unregisterBackEndFactory(const std::string& kind)
{
    system::MutexGuard guard(m_mutex);
    m_factories.erase(kind);
}

bool LoggingManager::isConfigured() const
{
    system::MutexGuard guard(m_mutex);
    return m_configured;
}

void LoggingManager::setConfigured()
{
    system::MutexGuard guard(m_mutex);
    m_configured = true;
}

// Lets the next getLogger install the built-in configuration in place of the current one.
void LoggingManager::clearConfigured()
{
    system::MutexGuard guard(m_mutex);
    m_configured = false;
}

std::uint64_t LoggingManager::getMaxFileSize(const std::string& descriptor)
{
    system::MutexGuard guard(m_mutex);
    if (!m_configuration) {
        return LogManagerConfiguration::kDefaultMaxFileSizeKiB * 1024;
    }
    return m_configuration->getMaxFileSize(descriptor);
}

void LoggingManager::setLoggerSpec(const std::string& name, const std::string& descriptor)
{
    system::MutexGuard guard(m_mutex);
    // Existing writers keep their back ends until they are reconfigured; without a configuration
    // the call has no effect.
    if (m_configuration) {
        m_configuration->setLoggerSpec(name, descriptor);
    }
}

void LoggingManager::setConfigListener(ConfigListener* listener)
{
    m_watcher.setListener(listener);
}

std::shared_ptr<LogBackEnd> LoggingManager::getBackEnd(const std::string& descriptor)
{
    system::MutexGuard guard(m_mutex);
    const auto found = m_backEnds.find(descriptor);
    if (found != m_backEnds.end() && found->second) {
        return found->second;
    }
    // Creation may recurse into getBackEnd for a wrapped back end, which adds its own cache entry.
    // The layout is set once, here, and a cached back end keeps it when the configuration changes.
    std::shared_ptr<LogBackEnd> backEnd = createBackEnd(descriptor);
    if (m_configuration) {
        giveLayout(descriptor, *backEnd);
    }
    m_backEnds[descriptor] = backEnd;
    return backEnd;
}

// Fixed names are matched first, then the built-in kinds, then the registered factories, so a
// factory cannot replace a built-in kind. When nothing matches, or a factory returns null, the
// whole descriptor is taken as a file name. The caller's lock covers the read of m_factories.
std::shared_ptr<LogBackEnd> LoggingManager::createBackEnd(const std::string& descriptor)
{
    using Spec = BackEndDescriptor;
    if (descriptor == Spec::kStdout) {
        return std::make_shared<StreamRefLogBackEnd>(std::cout);
    }
    if (descriptor == Spec::kStderr) {
        return std::make_shared<StreamRefLogBackEnd>(std::cerr);
    }
    if (descriptor == Spec::kAra) {
        return std::make_shared<AraLogBackEnd>();
    }
    if (descriptor == Spec::kKlog) {
        return std::make_shared<KlogBackEnd>(KlogBackEnd::kDevice);
    }
    const Spec parts(descriptor);
    if (parts.hasKind) {
        if (parts.kind == Spec::kFileKind) {
            return std::make_shared<FileBasedLogBackEnd>(
                parts.argument, static_cast<std::int64_t>(getMaxFileSize(parts.argument)));
        }
        if (parts.kind == Spec::kChannelKind) {
            return std::make_shared<ChannelLogBackEnd>(parts.argument);
        }
        if (parts.kind == Spec::kAsyncKind) {
            return std::make_shared<AsyncLogBackEnd>(getBackEnd(parts.argument));
        }
        const auto factory = m_factories.find(parts.kind);
        if (factory != m_factories.end() && factory->second) {
            if (auto created = factory->second->create(parts.fullArgument)) {
                return created;
            }
        }
    }
    return std::make_shared<FileBasedLogBackEnd>(descriptor,
                                                 static_cast<std::int64_t>(getMaxFileSize(descriptor)));
}

// Needs a configuration, which getBackEnd checks before the call. Without module patterns the
// selector stays null.
void LoggingManager::giveLayout(const std::string& descriptor, LogBackEnd& backEnd)
{
    const std::map<std::string, std::string> patterns = getModuleSelectorPatterns(descriptor);
    std::shared_ptr<const LogPatternSelector> selector;
    if (!patterns.empty()) {
        selector = std::make_shared<ModulePatternSelector>(patterns);
    }
    backEnd.setLayout(std::make_shared<PatternLogLayout>(m_configuration->getPattern(descriptor), selector));
}

// Collects one pattern per module through ordinary specification lookups. For descriptor stdout,
// the entry stdout.Pattern.ModuleSelector.Keys with the value "net db" leads to lookups of
// stdout.Pattern.ModuleSelector.net and stdout.Pattern.ModuleSelector.db; an empty descriptor
// drops the leading part and its dot.
std::map<std::string, std::string> LoggingManager::getModuleSelectorPatterns(const std::string& descriptor)
{
    system::MutexGuard guard(m_mutex);
    std::map<std::string, std::string> patterns;
    if (!m_configuration) {
        return patterns;
    }
    const std::string prefix = descriptor.empty() ? std::string(kSelectorPrefix)
                                                     : descriptor + kNameSeparator + kSelectorPrefix;
    const std::string keys = m_configuration->getLoggerSpec(prefix + kSelectorKeys);
    if (keys.empty()) {
        return patterns;
    }
    for (const std::string& module : splitString(keys, kDescriptorSeparator)) {
        patterns[module] = m_configuration->getLoggerSpec(prefix + module);
    }
    return patterns;
}

}  // namespace zel::common::logging
