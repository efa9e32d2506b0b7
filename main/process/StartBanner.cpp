/*
 * Builds the version banner as text pieces and writes it to the log. The first and last line are
 * put together in code, and the fixed interface lines between them come from a constant table.
 * Building is kept apart from logging, so the pieces can be had without writing anything. Nothing
 * is stored between calls: each call builds the lines anew.
 */
#include "process/StartBanner.h"

#include "vo/release_tag.h"

#include "ara/log/logging.h"

namespace pos_process {

namespace {

constexpr const char* kDiagnosisVersion = "DM-Extensions-2020-06-15";

/// Lines 2 to 16: an interface text and its version.
struct InterfaceLine {
    const char* text;
    const char* version;
};

// The order here is the order in the log. The array takes its size from the entries and the loop
// walks all of them, so a new interface needs only a new entry.
constexpr InterfaceLine kInterfaceLines[] = {
    {"Required interface: GNSS. Version", "v3.0"},
    {"Required interface: LaneMarkings. Version", "v1.3"},
    {"Required interface: Odometry. Version", "v3.0"},
    {"Required interface: VisualOdometry. Version", "v2.0"},
    {"Required interface: DiagnosticDataDistribution. Version", "v1.0"},
    {"Required interface: Lvm2. Version", "v6.0"},
    {"Required interface: Time. Version", "v4.1"},
    {"Provided interface: Positioning. Version", "v3.0"},
    {"Provided interface diagnosis: d_1190 (DataIdentifier_KTNSomeipDataBusServiceNotAvailable). Version",
     kDiagnosisVersion},
    {"Provided interface diagnosis: d_1191 (DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived). Version",
     kDiagnosisVersion},
    {"Provided interface diagnosis: d_1192 (DataIdentifier_KTNSomeipDataBusServiceImplausible). Version",
     kDiagnosisVersion},
    {"Provided interface diagnosis: d_14a0 (DataIdentifier_PositioningStatusInputs). Version", kDiagnosisVersion},
    {"Provided interface diagnosis: d_14a1 (DataIdentifier_PositioningStatusOutputs). Version", kDiagnosisVersion},
    {"Provided interface diagnosis: d_14a2 (DataIdentifier_PositioningMMPos). Version", kDiagnosisVersion},
    {"Provided interface diagnosis: d_14a3 (DataIdentifier_PositioningStatusSystem). Version", kDiagnosisVersion},
};

// The process tests wait for this text in the log before they send a signal, so a change here has
// to be made there too.
constexpr const char* kStartedText = "POS application started. Version";
constexpr const char* kBuildTimeText = "build time";
constexpr const char* kPlatformVersionText = "velmor version used:";
constexpr const char* kMonitorText = "Provided interface DiagnosticMonitor. Version from velmor";

}  // namespace

std::vector<std::vector<std::string>> startBannerLines()
{
    std::vector<std::vector<std::string>> lines;
    // Date and time are those of this file's own compilation: a build that reuses its object file
    // keeps the earlier ones.
    lines.push_back({kStartedText, kEditionText, kBuildTimeText, std::string(__DATE__) + ", " + __TIME__,
                     kPlatformVersionText, vo::kPlatformReleaseTag});
    for (const InterfaceLine& line : kInterfaceLines) {
        lines.push_back({line.text, line.version});
    }
    lines.push_back({kMonitorText, vo::kPlatformReleaseTag});
    return lines;
}

void logStartBanner()
{
    for (const auto& pieces : startBannerLines()) {
        // One statement per banner line: it lives for one pass of the outer loop, so its pieces
        // end up together in one log entry.
        auto statement = ara::log::LogInfo();
        for (const std::string& piece : pieces) {
            statement << piece;
        }
    }
}

}  // namespace pos_process
