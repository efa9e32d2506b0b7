// Helpers of the configuration, wrapper and tool tests: a scratch directory and an error callback
// that keeps every report it sees.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/StandardErrorInfo.h"

namespace veskcore::test {

/// A fresh directory below /tmp, removed at the end.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        char pattern[] = "/tmp/veskcore_tool_XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            m_Path = pattern;
        }
    }
    ~ScratchDirectory()
    {
        if (!m_Path.empty()) {
            std::system(("rm -rf " + m_Path).c_str());
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_Path; }
    std::string file(const std::string& name) const { return m_Path + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return ::access(file(name).c_str(), F_OK) == 0; }

private:
    std::string m_Path;
};

/// One report as the error object received it.
struct SeenReport {
    Sint32 category;
    Sint32 code;
    Sint32 nativeCode;
    WStringList parameters;
};

class RecordingCallback : public ErrorCallback {
public:
    void handleError(Error* pError) override
    {
        const auto* info = dynamic_cast<const StandardErrorInfo*>(pError->getInfo());
        reports.push_back(SeenReport{pError->getCategory(), pError->getCode(), pError->getNativeCode(),
                                     info != nullptr ? info->getParameters() : WStringList()});
    }
    std::vector<SeenReport> reports;
};

}  // namespace veskcore::test
