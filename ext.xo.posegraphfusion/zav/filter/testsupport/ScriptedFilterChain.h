// Test double of a filter chain: keeps every record it is given and answers with scripted
// results, or passes the record on unchanged once the script is used up.
#pragma once

#include "zav/filter/AbsPoseFilterChain.h"
#include "zav/filter/OdometryFilterChain.h"

#include <deque>
#include <mutex>
#include <vector>

namespace ZAV_Filter::testing {

template <typename Chain>
class ScriptedFilterChain : public Chain {
public:
    /// The next answer: a record, or empty for a dropped sample.
    void script(pos::egodata::OptionalEgoData answer)
    {
        std::lock_guard<std::mutex> lock(mutex);
        answers.push_back(std::move(answer));
    }
    void scriptDrop() { script(std::nullopt); }

    pos::egodata::OptionalEgoData process(const pos::egodata::TEgoData& sample) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(sample);
        if (answers.empty()) {
            return sample;
        }
        pos::egodata::OptionalEgoData answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    /// The records given so far, in order.
    std::vector<pos::egodata::TEgoData> processed() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }

private:
    mutable std::mutex mutex;
    std::deque<pos::egodata::OptionalEgoData> answers;
    std::vector<pos::egodata::TEgoData> records;
};

using ScriptedAbsPoseChain = ScriptedFilterChain<AbsPoseFilterChain>;
using ScriptedOdometryChain = ScriptedFilterChain<OdometryFilterChain>;

}  // namespace ZAV_Filter::testing
