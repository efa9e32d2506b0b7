// Cost of one save of the application's storage: the tuning keys and an engine image of 8 KiB.
#include "ara/per/key_value_storage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ara::per::KvsType;

// The tuning keys by their stored kind.
const char* const kBoolKeys[] = {
    "visualOdometryEnabled", "gocDisableMarginalization", "useTimingController", "initGocWithLastKnownPosition",
    "useDiagnosticZavConfiguration", "recievedGNSSDataLogging", "ignoreGNSSTimestamps",
    "alwaysSendAllValidPositions", "odometryEnabled", "laneMarkingsEnabled", "laneMatchingEnabled", "lvm2Enabled",
    "zavEnabled", "useGNSSDR", "fixFirstMapMatchCandidate", "zavDrAsPositionSourceForMM", "sdkPositioningEnabled",
};
const char* const kUInt8Keys[] = {"gocGlobalPoseTimeAlignment", "gocGlobalPoseSrcsCnt", "gocOdometrySrcsCnt",
                                  "gocVerbosity"};
const char* const kUInt32Keys[] = {"gocIntervalBetweenHiddenVerticesMS", "mmNewPositionCalculationIntervalMS",
                                   "GNSSTimeOutValue_ms", "gocNewPositionCalculationIntervalMS"};
constexpr std::size_t kImageSize = 8192;

// Stores values of several kinds, booleans, integers of different widths, text, a double and a
// byte block, so that a save has to write the mix an application would have.
void fill(ara::per::KeyValueStorage& kvs)
{
    for (const char* key : kBoolKeys) {
        kvs.SetValue(key, KvsType(true));
    }
    for (const char* key : kUInt8Keys) {
        kvs.SetValue(key, KvsType(std::uint8_t{1}));
    }
    for (const char* key : kUInt32Keys) {
        kvs.SetValue(key, KvsType(std::uint32_t{1000}));
    }
    kvs.SetValue("gocNumberOfOptimizableVertices", KvsType(std::uint64_t{50}));
    kvs.SetValue("gocNumOptimizerIterations", KvsType(std::uint16_t{1}));
    kvs.SetValue("gocOptimizationAlgorithm", KvsType("Gauss-Newton"));
    kvs.SetValue("gocSigmaBoundaryForOutliers", KvsType(4.0));
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The cast keeps the low byte: the image starts 3, 10, 17, and index 37 gives 262, stored
        // as 6. As 7 is odd, every byte value occurs once in each run of 256.
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    kvs.SetValue("rnfPayloadbeforeRW", KvsType(std::uint64_t{kImageSize}));
    kvs.SetValue("rnfPayload", KvsType(image.data(), image.size()));
    kvs.SetValue("rnfPayloadafterRW", KvsType(std::uint64_t{kImageSize}));
}

// One save into a new folder below `parent`: the disk's temporary folder, or memory (no flush cost).
void syncToStorage(benchmark::State& state, const fs::path& parent)
{
    // `mkdtemp` needs the six X at the end and replaces them in place, so the path must be a
    // writable string. The new name keeps runs apart.
    std::string folder = (parent / "pos_per_bench_XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("cannot make a folder");
        return;
    }
    ::setenv(ara::per::kStorageFolderVariable, folder.c_str(), 1);
    {
        // Lives in an inner block, so that the storage is destroyed before its folder is removed.
        ara::per::KeyValueStorage kvs("POS_Key_Value_Port");
        fill(kvs);
        // The first save is left out of the timing; the loop measures saves over a file that is
        // already there.
        kvs.SyncToStorage();
        for (auto _ : state) {
            // The same values are saved again each time, with no `SetValue` in between, so filling
            // the storage is not part of the cost.
            kvs.SyncToStorage();
        }
        // Reported beside the time, so that a change in speed can be told from a change in the
        // size of the file.
        state.counters["file_bytes"] = static_cast<double>(fs::file_size(folder + "/POS_Key_Value_Port.json"));
    }
    fs::remove_all(folder);
}

void BM_SyncToStorage_Disk(benchmark::State& state)
{
    // On POSIX this folder follows TMPDIR; if that points to a memory file system, the result does
    // not show the cost of a disk.
    syncToStorage(state, fs::temp_directory_path());
}

void BM_SyncToStorage_Memory(benchmark::State& state)
{
    // Linux usually mounts a memory file system here. Where the folder is missing the benchmark
    // reports that and ends, with nothing measured.
    if (!fs::is_directory("/dev/shm")) {
        state.SkipWithError("no memory file system");
        return;
    }
    syncToStorage(state, "/dev/shm");
}

// Both run the same saves, so the difference between the two times is the cost of the storage
// medium.
BENCHMARK(BM_SyncToStorage_Disk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncToStorage_Memory)->Unit(benchmark::kMicrosecond);

}  // namespace
