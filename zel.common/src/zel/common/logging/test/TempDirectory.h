// Test helper: a fresh temporary directory, removed with its contents at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zel::common::logging::testing {

class TempDirectory {
public:
    TempDirectory()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "zel_logging_XXXXXX").string();
        m_path = ::mkdtemp(templ.data());
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

/// Runs the test inside a temporary working directory.
class InTempDirectory {
public:
    InTempDirectory() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(m_dir.path()); }
    ~InTempDirectory() { std::filesystem::current_path(m_previous); }
    const TempDirectory& dir() const { return m_dir; }

private:
    TempDirectory m_dir;
    std::filesystem::path m_previous;
};

}  // namespace zel::common::logging::testing
