// The memory manager's pool path against the C library for the small blocks that dominate the
// runner's allocations (8 to 512 bytes).

#include "core/Memory_Manager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
// Start-up allows the pools before anything else runs; a benchmark does the same.
const bool g_PoolsAllowed = [] {
    MemoryManager::Init();
    return true;
}();

constexpr int kBatch = 1000;

void BM_MemoryManager_AllocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(p);
        MemoryManager::Free(p);
    }
}

void BM_Malloc_AllocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

// A thousand live blocks at a time: the free lists and the page search carry real load.
void BM_MemoryManager_Batch(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (void*& p : blocks)
            p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks)
            MemoryManager::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc_Batch(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state)
    {
        for (void*& p : blocks)
            p = std::malloc(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks)
            std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
} // namespace

BENCHMARK(BM_MemoryManager_AllocFree)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_Malloc_AllocFree)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_MemoryManager_Batch)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_Malloc_Batch)->RangeMultiplier(2)->Range(8, 512);

BENCHMARK_MAIN();
