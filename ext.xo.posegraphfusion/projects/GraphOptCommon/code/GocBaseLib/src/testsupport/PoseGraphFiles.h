// The pose-graph files of the optimiser tests and benchmarks: every graph text file of a folder.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace goc::testsupport {

/// Names a folder of graph files in place of the built-in one.
constexpr const char* kPoseGraphDirVariable = "POS_G2O_DIR";
constexpr const char* kPoseGraphExtension = ".g2o";

/// The folder that POS_G2O_DIR names, else the given one.
inline std::string poseGraphDir(const std::string& builtIn)
{
    const char* named = std::getenv(kPoseGraphDirVariable);
    return named != nullptr && *named != '\0' ? std::string(named) : builtIn;
}

/// The .g2o files directly in the folder, sorted by path; none for a missing folder.
inline std::vector<std::string> poseGraphFiles(const std::string& dir)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == kPoseGraphExtension) {
            files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace goc::testsupport
