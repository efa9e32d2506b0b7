// The last position the pose-graph cycle sent: written by the pose-graph thread, read by the
// shutdown preparation on the state-management thread, always as one whole.
#pragma once

#include <mutex>

class LastSentPosition {
public:
    struct Value {
        double latitude = 0.0;
        double longitude = 0.0;
        double heading = 0.0;
    };

    void set(const Value& v)
    {
        std::lock_guard<std::mutex> guard(mutex);
        value = v;
    }
    Value get() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return value;
    }

private:
    mutable std::mutex mutex;
    Value value;
};
