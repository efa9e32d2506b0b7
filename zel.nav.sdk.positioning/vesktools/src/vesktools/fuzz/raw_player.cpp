// Fuzz target: outside bytes as a raw record file for the sensor-data player. The player ends
// with state 2 or 3, hands on only whole records that lie inside the file, and a file the
// exchanger wrote from the records handed on reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "veskcore/positioning/Error.h"
#include "vesktools/SensorDataExchanger.h"
#include "vesktools/SensorDataPlayer.h"
#include "vesktools/SensorManager.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

struct Record {
    std::uint32_t type;
    std::uint32_t timeStamp;
    std::vector<std::uint8_t> payload;
    bool operator==(const Record& other) const
    {
        return type == other.type && timeStamp == other.timeStamp && payload == other.payload;
    }
};

class KeepingExchanger : public vesktools::SensorDataExchanger {
public:
    KeepingExchanger() : SensorDataExchanger(nullptr) {}
    void consumeRecord(std::uint32_t type, std::uint32_t timeStamp, std::uint32_t length, const std::uint8_t* pPayload,
                       veskcore::Error*) override
    {
        records.push_back({type, timeStamp, std::vector<std::uint8_t>(pPayload, pPayload + length)});
    }
    std::vector<Record> records;
};

class FuzzSensorManager : public vesktools::SensorManager {
public:
    vesktools::SensorDataExchanger* getSensorDataExchanger() override { return &exchanger; }
    bool initSensors(veskcore::Error*) override { return true; }
    void stopSensors(veskcore::Error*) override {}
    bool startSensors(veskcore::Error*) override { return true; }
    void onStop(veskcore::Error*) override {}
    veskcore::Sint32 getThreadPriority(bool, veskcore::Error*) override { return 0; }
    void setThreadPriority(bool, veskcore::Sint32, veskcore::Error*) override {}
    KeepingExchanger exchanger;
};

/// Plays without waiting.
class InstantPlayer : public vesktools::SensorDataPlayer {
public:
    using SensorDataPlayer::SensorDataPlayer;

protected:
    void pause(veskcore::Sint32) override {}
};

std::string scratch(const char* kind)
{
    return "/tmp/vesktools_raw_fuzz_" + std::to_string(::getpid()) + kind;
}

std::vector<Record> play(const std::string& path, veskcore::Sint32& state)
{
    FuzzSensorManager manager;
    InstantPlayer player(&manager, std::wstring(path.begin(), path.end()));
    player.run();
    state = manager.getPlaybackState();
    return manager.exchanger.records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = scratch(".in");
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    check(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    veskcore::Sint32 state = 0;
    const std::vector<Record> records = play(input, state);
    check(state == vesktools::kPlaybackFailed || state == vesktools::kPlaybackFinished);
    std::size_t bytes = 0;
    for (const Record& r : records) {
        check(!r.payload.empty());
        bytes += vesktools::SensorDataExchanger::kHeaderBytes + r.payload.size();
    }
    check(bytes <= size);

    // The records handed on, written again, are a file the player reads back the same.
    const std::string output = scratch(".out");
    {
        KeepingExchanger writer;
        veskcore::Error error;
        writer.open(std::wstring(output.begin(), output.end()), &error);
        check(error.isOk());
        for (const Record& r : records) {
            writer.writeRecord(r.type, r.timeStamp, static_cast<std::uint32_t>(r.payload.size()), r.payload.data(),
                               &error);
        }
        writer.close(&error);
        check(error.isOk());
    }
    veskcore::Sint32 again = 0;
    check(play(output, again) == records);
    check(again == vesktools::kPlaybackFinished);
    return 0;
}
