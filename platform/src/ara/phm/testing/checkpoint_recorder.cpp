/*
 * Records when each pair of entity and checkpoint was reached and answers questions about those
 * times. Reports arrive from the sink through record(), which stamps them with the recorder's
 * clock and wakes waiting threads. The queries copy a pair's times under the mutex and calculate
 * on the copy, so they do not hold up reports; waitForCount() looks at the live map instead, as it
 * has to see new entries.
 */
#include "ara/phm/testing/checkpoint_recorder.h"

#include "ara/phm/detail/checkpoint_sink.h"
#include "ara/time/slave_time_base.h"

#include <algorithm>
#include <cstdio>

namespace ara::phm::testing {

namespace {

std::chrono::nanoseconds timeBaseNow() { return ara::time::SynchronizedSlaveTimeBase().GetCurrentTime(); }

/// "2000 ms", "1000.5 ms": whole milliseconds, or with three decimals.
std::string milliseconds(std::chrono::nanoseconds value)
{
    char text[48];
    // 2000000000 ns gives "2000 ms", while 2000500000 ns gives "2000.500 ms", with its trailing
    // zeros.
    if (value.count() % 1000000 == 0) {
        std::snprintf(text, sizeof text, "%lld ms", static_cast<long long>(value.count() / 1000000));
    } else {
        std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(value.count()) / 1e6);
    }
    return text;
}

std::string pairText(std::uint16_t entity, std::uint16_t checkpoint)
{
    return "(" + std::to_string(entity) + ", " + std::to_string(checkpoint) + ")";
}

}  // namespace

// An empty clock, as from the default argument, falls back to the platform time base.
CheckpointRecorder::CheckpointRecorder(Clock clock) : m_clock(clock ? std::move(clock) : Clock(timeBaseNow))
{
    // Throws if another recorder is attached. The destructor does not run then, so the other one
    // stays attached.
    detail::CheckpointSink::instance().attach(*this);
}

CheckpointRecorder::~CheckpointRecorder() { detail::CheckpointSink::instance().detach(); }

void CheckpointRecorder::record(std::uint16_t entity, std::uint16_t checkpoint)
{
    // Read before the lock is taken, so the clock's code never runs with m_mutex held. The sink
    // lets one report in at a time, which keeps the times in the order they were read.
    const auto now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_times[Key(entity, checkpoint)].push_back(now);
    m_changed.notify_all();
}

// The caller must hold m_mutex. Uses find() and not [], so that asking for an unreached pair adds
// no entry.
std::vector<std::chrono::nanoseconds> CheckpointRecorder::timesLocked(const Key& key) const
{
    const auto found = m_times.find(key);
    return found == m_times.end() ? std::vector<std::chrono::nanoseconds>{} : found->second;
}

std::size_t CheckpointRecorder::count(std::uint16_t entity, std::uint16_t checkpoint) const
{
    return times(entity, checkpoint).size();
}

std::vector<std::chrono::nanoseconds> CheckpointRecorder::times(std::uint16_t entity, std::uint16_t checkpoint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return timesLocked(Key(entity, checkpoint));
}

std::chrono::nanoseconds CheckpointRecorder::longestGap(std::uint16_t entity, std::uint16_t checkpoint) const
{
    const auto all = times(entity, checkpoint);
    std::chrono::nanoseconds longest{0};
    // Starts at the second time: with none or one there is no gap, and the result stays 0.
    for (std::size_t i = 1; i < all.size(); ++i) {
        longest = std::max(longest, all[i] - all[i - 1]);
    }
    return longest;
}

std::optional<std::chrono::nanoseconds> CheckpointRecorder::sinceLast(std::uint16_t entity,
                                                                      std::uint16_t checkpoint) const
{
    const auto all = times(entity, checkpoint);
    if (all.empty()) {
        return std::nullopt;
    }
    return m_clock() - all.back();
}

// Returns an empty text when the rule holds, otherwise a description of the first gap that reaches
// the limit, which need not be the longest. The time before the first checkpoint is not judged.
std::string CheckpointRecorder::aliveViolation(std::uint16_t entity, std::uint16_t checkpoint,
                                               std::chrono::nanoseconds limit) const
{
    const auto all = times(entity, checkpoint);
    const std::string name = "checkpoint " + pairText(entity, checkpoint);
    if (all.empty()) {
        return "no " + name + " was reached";
    }
    for (std::size_t i = 1; i < all.size(); ++i) {
        const auto gap = all[i] - all[i - 1];
        if (gap >= limit) {
            return "no " + name + " for " + milliseconds(gap) + ", from " + milliseconds(all[i - 1]) + " to " +
                   milliseconds(all[i]) + " (limit " + milliseconds(limit) + ")";
        }
    }
    // Read once, so that the silence compared with the limit is the same as the one in the
    // message.
    const auto now = m_clock();
    if (now - all.back() >= limit) {
        return "no " + name + " for " + milliseconds(now - all.back()) + ", since " + milliseconds(all.back()) +
               " until now " + milliseconds(now) + " (limit " + milliseconds(limit) + ")";
    }
    return {};
}

bool CheckpointRecorder::waitForCount(std::uint16_t entity, std::uint16_t checkpoint, std::size_t count,
                                      std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is checked before waiting, so a count already reached returns true even with a
    // limit of 0. A wake-up for another pair just checks again and waits on.
    return m_changed.wait_for(lock, limit, [&] {
        const auto found = m_times.find(Key(entity, checkpoint));
        return found != m_times.end() && found->second.size() >= count;
    });
}

}  // namespace ara::phm::testing
