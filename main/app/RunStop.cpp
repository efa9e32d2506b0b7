#include "app/RunStop.h"

void RunStop::request()
{
    {
        // Under the wake-up mutex: a map-data thread about to wait cannot miss the stop.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requested = true;
    }
    m_wakeUp.notify_one();
    m_sleeps.request();
}
