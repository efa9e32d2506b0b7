// Test hook of health management: records alive checkpoints with their times on a given clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ara::phm::testing {

/// While alive, every checkpoint reported by any SupervisionEntity is recorded with the time of
/// the recorder's clock, per (supervised entity, checkpoint). Only one may be alive at a time
/// (a second one throws std::logic_error).
class CheckpointRecorder {
public:
    using Clock = std::function<std::chrono::nanoseconds()>;

    /// An empty clock means the platform time base (which a ManualTime can set).
    explicit CheckpointRecorder(Clock clock = {});
    ~CheckpointRecorder();
    CheckpointRecorder(const CheckpointRecorder&) = delete;
    CheckpointRecorder& operator=(const CheckpointRecorder&) = delete;

    std::size_t count(std::uint16_t entity, std::uint16_t checkpoint) const;
    /// The times of the checkpoints, in the order they were reached.
    std::vector<std::chrono::nanoseconds> times(std::uint16_t entity, std::uint16_t checkpoint) const;
    /// Longest time between two consecutive checkpoints; 0 with fewer than two.
    std::chrono::nanoseconds longestGap(std::uint16_t entity, std::uint16_t checkpoint) const;
    /// Time from the last checkpoint to now; empty when none was reached.
    std::optional<std::chrono::nanoseconds> sinceLast(std::uint16_t entity, std::uint16_t checkpoint) const;
    /// The alive rule: empty when checkpoints were reached and every gap between two of them, and
    /// the time since the last, is shorter than `limit`; otherwise a text that names the first gap
    /// that is not (or says that there were none).
    std::string aliveViolation(std::uint16_t entity, std::uint16_t checkpoint, std::chrono::nanoseconds limit) const;
    /// Waits until at least `count` checkpoints were reached or `limit` (real time) has passed.
    bool waitForCount(std::uint16_t entity, std::uint16_t checkpoint, std::size_t count,
                      std::chrono::milliseconds limit) const;

    /// Called by health management for every checkpoint.
    void record(std::uint16_t entity, std::uint16_t checkpoint);

private:
    using Key = std::pair<std::uint16_t, std::uint16_t>;

    std::vector<std::chrono::nanoseconds> timesLocked(const Key& key) const;

    Clock m_clock;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<Key, std::vector<std::chrono::nanoseconds>> m_times;
};

}  // namespace ara::phm::testing
