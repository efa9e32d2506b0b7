// The time-indexed buffer on an ordered map.
#pragma once

#include "zav/util/ITimeIndexedBuffer.h"

#include <Eigen/Core>

#include <map>

namespace ZAV::util {

// Keeps values sorted by time, so the oldest and newest sit at the two ends of the map and a
// bracket look-up is one binary search. After each add or change of age, no entry is older than
// the newest time minus the maximum age.
template <typename T>
class MapbasedTimeIndexedBuffer : public ITimeIndexedBuffer<T> {
public:
    // One second, in microseconds.
    static constexpr std::int64_t kDefaultMaxAge = 1000000;

    void add(std::int64_t time, const T& value) override
    {
        // A value already older than the limit is stored and then removed again by prune(), so
        // adding does not guarantee that the entry stays.
        m_entries[time] = value;
        prune();
    }

    void get(std::int64_t time, std::int64_t& lowerTime, const T*& lower, std::int64_t& upperTime,
             const T*& upper) const override
    {
        lowerTime = upperTime = -1;
        lower = upper = nullptr;
        // Finds the first entry not before the time. With entries at 100 and 200, a request for
        // 150 lands on 200 and steps back to 100, 250 finds none and yields 200 as the lower side,
        // and 50 has an upper side only.
        auto it = m_entries.lower_bound(time);
        if (it == m_entries.end()) {
            if (!m_entries.empty()) {
                const auto& newest = *m_entries.rbegin();
                lowerTime = newest.first;
                lower = &newest.second;
            }
            return;
        }
        upperTime = it->first;
        upper = &it->second;
        if (it->first == time) {
            lowerTime = upperTime;
            lower = upper;
        } else if (it != m_entries.begin()) {
            --it;
            lowerTime = it->first;
            lower = &it->second;
        }
    }

    // On an empty buffer this returns false and leaves both outputs as they were; getOldest does
    // the same.
    bool getNewest(std::int64_t& time, const T*& value) const override
    {
        if (m_entries.empty()) {
            return false;
        }
        time = m_entries.rbegin()->first;
        value = &m_entries.rbegin()->second;
        return true;
    }

    bool getOldest(std::int64_t& time, const T*& value) const override
    {
        if (m_entries.empty()) {
            return false;
        }
        time = m_entries.begin()->first;
        value = &m_entries.begin()->second;
        return true;
    }

    bool removeOldest() override
    {
        if (m_entries.empty()) {
            return false;
        }
        m_entries.erase(m_entries.begin());
        return true;
    }

    std::int64_t getMaxAge() const override { return m_maxAge; }

    void setMaxAge(std::int64_t age) override
    {
        m_maxAge = age;
        prune();
    }

    bool isEmpty() const override { return m_entries.empty(); }
    void clear() override { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }

private:
    void prune()
    {
        if (m_entries.empty()) {
            return;
        }
        // The limit follows the newest entry, not a clock: a newest time of 1000001 with the
        // default age gives 1, so an entry at 0 goes and one at exactly 1 stays.
        const std::int64_t limit = m_entries.rbegin()->first - m_maxAge;
        // With an age of zero or more, the newest entry is never below the limit, so the loop
        // stops before the map runs empty.
        while (m_entries.begin()->first < limit) {
            m_entries.erase(m_entries.begin());
        }
    }

    std::map<std::int64_t, T> m_entries;
    std::int64_t m_maxAge = kDefaultMaxAge;
};

using Vector3TimeIndexedBuffer = MapbasedTimeIndexedBuffer<Eigen::Vector3d>;

}  // namespace ZAV::util
