// Benchmarks of the engine utility library's hot paths: allocation, list access, error records, CRC-16.
#include <vector>

#include <benchmark/benchmark.h>

#include "utcrc.h"
#include "uterr.h"
#include "utlist.h"
#include "utmemory.h"

namespace {

// Times the library calls in loops that the benchmark library repeats until its figures settle.
// Each benchmark that needs the engine builds its own Context, a memory object plus the utilities
// structure that passes it to lists and error lists. That setup stays outside the timed loop.
// Objects made from the utilities must be destroyed before the Context goes, since its destructor
// ends the memory object.
struct Context {
    utUtilities_t utilities{};
    utMem_o *hMem = nullptr;
    Context()
    {
        utMemCreate(&hMem, &utilities, nullptr, 'd', 0, utMemDefaultAlloc, utMemDefaultFree, nullptr, nullptr);
        // The handle exists only once utMemCreate has returned, and utErrCreate refuses utilities
        // whose hMem is null.
        utilities.hMem = hMem;
    }
    ~Context() { utMemDestroy(hMem); }
};

void BM_MemLargeBlock(benchmark::State &state)
{
    Context ctx;
    void *p = nullptr;
    for (auto _ : state) {
        utMemAlloc(ctx.hMem, 1, static_cast<uint32_t>(state.range(0)), &p);
        utMemFree(ctx.hMem, p);
    }
}
BENCHMARK(BM_MemLargeBlock)->Arg(10)->Arg(1000);

void BM_MemCell(benchmark::State &state)
{
    Context ctx;
    const uint32_t size = 40;
    // Done before the timed loop, so preparing for 40-byte blocks is not measured.
    utMemPreallocate(ctx.hMem, &size, 1);
    std::vector<void *> cells(1000);
    for (auto _ : state) {
        for (auto &p : cells) {
            utMemAlloc(ctx.hMem, 1, size, &p);
        }
        for (auto &p : cells) {
            utMemFree(ctx.hMem, p);
        }
    }
    // One item is an allocation with its free: 1000 blocks are live together in each iteration,
    // then freed in the order they were allocated.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}
BENCHMARK(BM_MemCell);

void BM_ListInsertAndGet(benchmark::State &state)
{
    Context ctx;
    for (auto _ : state) {
        utList_o *hList = nullptr;
        // Creating and destroying the list falls inside the timed loop, so both weigh on the
        // figure for the 1000 inserts and 1000 reads.
        utListCreate(&hList, &ctx.utilities, 0, sizeof(int), nullptr, nullptr, nullptr, nullptr, nullptr);
        for (int i = 0; i < 1000; ++i) {
            utListInsertItem(hList, -1, &i);
        }
        void *p = nullptr;
        for (int i = 1; i <= 1000; ++i) {
            utListGetItem(hList, i, &p);
        }
        utListDestroy(hList);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ListInsertAndGet);

// Recording into a full list of 4 records with traces, as the engine's list is: every new record pushes
// out the oldest; the messages alternate between two lengths.
void BM_ErrSet(benchmark::State &state)
{
    Context ctx;
    utErrList_o *hErr = nullptr;
    utErrCreate(&hErr, &ctx.utilities, 4, 1);
    const char *const apszMessages[] = {"overlapping", "Slots are not ok before (in combine slots)"};
    size_t n = 0;
    for (auto _ : state) {
        // n++ & 1u picks message 0, 1, 0, 1 and so on. The first four iterations only fill the
        // list.
        int32_t i32Code = UT_ERR_SET(hErr, UT_ERR_TYPE_QUORVANE, UT_ERR_SEV_WARNING, 0x9001, apszMessages[n++ & 1u]);
        benchmark::DoNotOptimize(i32Code);
    }
    utErrDestroy(hErr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ErrSet);

void BM_Crc16(benchmark::State &state)
{
    std::vector<unsigned char> data(4096, 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(utCRC16(data.data(), static_cast<uint32_t>(data.size()), 0));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Crc16);

}  // namespace
