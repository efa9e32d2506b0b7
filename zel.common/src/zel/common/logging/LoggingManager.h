// The process-wide registry of loggers, back ends and the logging configuration.
#pragma once

#include "zel/common/logging/BackEndFactory.h"
#include "zel/common/logging/ConfigWatcher.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogManagerConfiguration.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/common/logging/Logger.h"
#include "zel/common/system/Mutex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zel::common::logging {

class LoggingManager {
public:
    static constexpr const char* kConfigurationPath = "/var/lib/logging/logging.ini";
    static constexpr const char* kSection = "logging";
    static constexpr const char* kOwnLoggerName = "zel.common.logging";
    static constexpr const char* kUnnamedLogger = "Misc";
    static constexpr const char* kDefaultLoggerKey = "DefaultLogger";
    static constexpr const char* kFallbackDescriptor = "ara Info";
    static constexpr const char* kChannelVariable = "ZEL_LOGCHANNEL";

    /// The instance, created on first use.
    static LoggingManager& getInstance();
    /// Deletes the instance; the next getInstance creates a new, unconfigured one.
    static void destroyInstance();

    virtual ~LoggingManager();
    LoggingManager(const LoggingManager&) = delete;
    LoggingManager& operator=(const LoggingManager&) = delete;

    /// Releases the process-wide instance, as destroyInstance does.
    virtual void release();

    /// The logger of a name (an empty name is "Misc"); configures the manager on first use.
    Logger getLogger(const std::string& name);
    std::string getApplicationName() const;
    bool getPrintTimeStamp() const;

    /// Installs the built-in configuration; path and section are accepted and not used.
    bool configure(const std::string& path, const std::string& section);
    /// Installs a configuration read from the text.
    bool configureFromText(const std::string& text);
    /// Installs the configuration and reconfigures every logger; returns whether configured.
    bool setConfiguration(std::shared_ptr<LogManagerConfiguration> configuration);
    void reconfigureLogger(const std::shared_ptr<LogWriter>& writer);
    void reconfigureLoggers(const std::string& prefix);

    void setLogWriter(const std::string& name, std::shared_ptr<LogWriter> writer);
    void setBackEnd(const std::string& descriptor, std::shared_ptr<LogBackEnd> backEnd);
    bool removeBackEnd(const std::string& descriptor);
    void registerBackEndFactory(const std::string& kind, std::shared_ptr<BackEndFactory> factory);
    void unregisterBackEndFactory(const std::string& kind);

    bool isConfigured() const;
    void setConfigured();
    void clearConfigured();

    /// The configured maximum file size of a back-end descriptor, in bytes.
    std::uint64_t getMaxFileSize(const std::string& descriptor);
    void setLoggerSpec(const std::string& name, const std::string& descriptor);
    void setConfigListener(ConfigListener* listener);

    /// The shared back end of a descriptor text, created on first request.
    std::shared_ptr<LogBackEnd> getBackEnd(const std::string& descriptor);
    /// The module patterns configured for a back end ("<spec>.Pattern.ModuleSelector.*").
    std::map<std::string, std::string> getModuleSelectorPatterns(const std::string& descriptor);
    /// The descriptor of a logger name: its own, its application-qualified one, the default.
    std::string findLoggerSpec(const std::string& name);
    /// The configured descriptor of a dotted name or of its nearest configured parent.
    std::string lookupLoggerSpec(const std::string& name);

private:
    LoggingManager();

    std::shared_ptr<LogWriter> createLogWriter(const std::string& name);
    void configureLogWriter(const std::string& name, LogWriter& writer);
    std::shared_ptr<LogBackEnd> createBackEnd(const std::string& descriptor);
    void giveLayout(const std::string& descriptor, LogBackEnd& backEnd);
    void reportCreationFailure(const std::string& text);
    void shutdown();

    mutable system::Mutex m_mutex;
    std::map<std::string, std::shared_ptr<LogWriter>> m_loggers;
    std::map<std::string, std::shared_ptr<LogBackEnd>> m_backEnds;
    bool m_configured = false;
    bool m_shuttingDown = false;
    bool m_printTimeStamp = true;
    std::shared_ptr<LogManagerConfiguration> m_configuration;
    std::map<std::string, std::shared_ptr<BackEndFactory>> m_factories;
    std::string m_applicationName;
    ConfigWatcher m_watcher;
};

}  // namespace zel::common::logging
