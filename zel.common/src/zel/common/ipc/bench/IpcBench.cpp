// Costs of the tagged stream and of finishing requests through the arbiter, locally and between threads.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "zel/common/ipc/ObjectCalls.h"
#include "zel/common/ipc/RpcBuffer.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/software/SoftwareConnection.h"

namespace zel::common::ipc {
namespace {

/// Writes and reads back the grouping of an 8-byte identifier with its flag byte.
void BM_RpcBufferIdentifierRoundTrip(benchmark::State& state)
{
    std::vector<char> wire;
    wire.reserve(64);
    for (auto _ : state) {
        wire.clear();
        RpcBuffer out(&wire);
        out.writeInt32(0x04030201).writeInt32(0x08070605).writeUInt8(1);
        RpcBuffer in(&wire);
        std::int32_t a = 0;
        std::int32_t b = 0;
        std::int8_t flag = 0;
        in.readInt32(a).readInt32(b).readInt8(flag);
        benchmark::DoNotOptimize(a + b + flag);
        benchmark::DoNotOptimize(in.failed());
    }
}
BENCHMARK(BM_RpcBufferIdentifierRoundTrip);

/// Posting a finished request to the own arbiter and taking it out again.
void BM_LocalCompletion(benchmark::State& state)
{
    posix::SelectArbiter& arbiter = *currentArbiter();
    Request request;
    for (auto _ : state) {
        arbiter.CompleteLocal(request);
        benchmark::DoNotOptimize(arbiter.WaitFor(request, 0));
    }
}
BENCHMARK(BM_LocalCompletion);

/// A 4-byte call answered by a server thread over a software connection: two cross-thread
/// completions and two wake-ups per iteration.
void BM_SoftwareConnectionCall(benchmark::State& state)
{
    auto [writer, reader] = software::createSoftwareConnection();
    std::thread server([&, reader = reader] {
        while (true) {
            std::uint32_t question = 0;
            Request received;
            initRequest(received, &question, sizeof question, nullptr);
            reader->ReceiveAsync(received);
            currentArbiter()->WaitFor(received, kNoTimeout);
            if (received.state != RequestState::CallReceived) {
                return;  // the writer is gone
            }
            Request reply;
            initRequest(reply, &question, sizeof question, nullptr);
            reader->Reply(received, reply, 0);
        }
    });
    std::uint32_t question = 7;
    std::uint32_t answer = 0;
    for (auto _ : state) {
        Request request;
        Request reply;
        initRequest(request, &question, sizeof question, nullptr);
        initRequest(reply, &answer, sizeof answer, nullptr);
        writer->Call(request, reply, kNoTimeout);
        benchmark::DoNotOptimize(answer);
    }
    releaseObject(writer);
    server.join();
    releaseObject(reader);
}
BENCHMARK(BM_SoftwareConnectionCall)->UseRealTime();

}  // namespace
}  // namespace zel::common::ipc
