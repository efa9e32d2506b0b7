// Publisher throughput: records through the bounded queue alone, and records handed over to a
// listener on the publishing thread one after the other.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "veskcore/positioning/Error.h"
#include "vesktools/PositioningData.h"
#include "vesktools/PositioningListener.h"
#include "vesktools/PositioningPublisher.h"

namespace {

using vesktools::PositioningData;
using vesktools::PositioningPublisher;

/// Counts the records and lets the producer wait for each.
class CountingListener : public vesktools::PositioningListener {
public:
    void newPositioningData(const PositioningData&) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Count;
        m_Changed.notify_all();
    }
    void waitFor(long count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Count >= count; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    long m_Count = 0;
};

/// The queue of a publisher that is not running: every third record drops the two waiting.
void BM_PublisherEnqueue(benchmark::State& state)
{
    PositioningPublisher publisher(L"ODN4VPPosPub", 1);
    for (auto _ : state) {
        publisher.enqueue(new PositioningData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PublisherEnqueue);

/// One record at a time from the producer to the listener and back.
void BM_PublisherEnqueueAndNotify(benchmark::State& state)
{
    PositioningPublisher publisher(L"ODN4VPPosPub", 1);
    CountingListener listener;
    publisher.addListener(&listener, false);
    veskcore::Error error;
    publisher.start(&error);
    long sent = 0;
    for (auto _ : state) {
        publisher.enqueue(new PositioningData());
        listener.waitFor(++sent);
    }
    publisher.removeListener(&listener);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PublisherEnqueueAndNotify)->UseRealTime();

}  // namespace

