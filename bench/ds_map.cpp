// ds_map insert and lookup beside std::unordered_map, with number and string keys, at 100,
// 10,000 and 1,000,000 keys. Run the Release build; compare each BM_DsMap* with its BM_Std*.

#include "core/Memory_Manager.h"
#include "data/Support_Data_Structures.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Keys made ahead of the timing, in two forms: values for ds_map, and texts or numbers for
// std::unordered_map. Only the list that matches strings is filled. The destructor frees the
// values, so pass a Keys by reference: a copy would free the same strings again.
struct Keys {
    std::vector<RValue> values;
    std::vector<std::string> texts;
    std::vector<double> numbers;
    Keys(int64_t n, bool strings)
    {
        for (int64_t i = 0; i < n; ++i) {
            RValue v;
            if (strings) {
                // The factor spreads the digits while keeping every text different: i = 2 gives
                // "key_15838".
                texts.push_back("key_" + std::to_string(i * 7919));
                v.flags = 0;
                RValue_InitString(&v, texts.back().c_str());
            } else {
                // Multiples of 1.5 are exact in a double and all different, and mix whole and
                // fractional keys: 0, 1.5, 3, 4.5.
                numbers.push_back(double(i) * 1.5);
                RValue_SetReal(&v, numbers.back());
            }
            values.push_back(v);
        }
    }
    ~Keys()
    {
        for (RValue& v : values)
            RValue_Free(&v);
    }
};

// The keys are all different, so each Add makes a new entry. The value is the same 1 that the std
// maps store.
void Fill(CDS_Map& map, const Keys& keys)
{
    RValue value;
    RValue_SetReal(&value, 1);
    for (const RValue& k : keys.values)
        map.Add(&k, &value);
}

void BM_DsMapInsert(benchmark::State& state, bool strings)
{
    MemoryManager::Init();
    // Declared before the map, so the keys are freed only after every map filled from them is
    // gone.
    Keys keys(state.range(0), strings);
    for (auto _ : state) {
        // A new map each iteration, with no size given ahead, so growth and destruction are timed
        // too, as in BM_StdInsert.
        CDS_Map map;
        Fill(map, keys);
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DsMapLookup(benchmark::State& state, bool strings)
{
    MemoryManager::Init();
    Keys keys(state.range(0), strings);
    CDS_Map map;
    Fill(map, keys);
    // Lookups with keys of their own, as a script makes them: equal texts, other strings.
    Keys probes(state.range(0), strings);
    // Every probe has an equal key in the map, so only successful lookups are measured.
    for (auto _ : state)
        for (const RValue& k : probes.values)
            benchmark::DoNotOptimize(map.FindValue(&k));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdInsert(benchmark::State& state, bool strings)
{
    Keys keys(state.range(0), strings);
    for (auto _ : state) {
        if (strings) {
            std::unordered_map<std::string, double> map;
            // emplace copies the text into the map, so the string rows include that copy.
            for (const std::string& k : keys.texts)
                map.emplace(k, 1.0);
            benchmark::DoNotOptimize(map.size());
        } else {
            std::unordered_map<double, double> map;
            for (double k : keys.numbers)
                map.emplace(k, 1.0);
            benchmark::DoNotOptimize(map.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdLookup(benchmark::State& state, bool strings)
{
    Keys keys(state.range(0), strings);
    // Both maps exist in every row, but one stays empty because its key list is empty.
    std::unordered_map<std::string, double> byText;
    std::unordered_map<double, double> byNumber;
    for (const std::string& k : keys.texts)
        byText.emplace(k, 1.0);
    for (double k : keys.numbers)
        byNumber.emplace(k, 1.0);
    for (auto _ : state) {
        if (strings)
            for (const std::string& k : keys.texts)
                benchmark::DoNotOptimize(byText.find(k));
        else
            for (double k : keys.numbers)
                benchmark::DoNotOptimize(byNumber.find(k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Applied to every row, so that each ds_map row has a std row of the same size and unit.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}
} // namespace

// The second argument only names the row; the third is passed as strings and picks the kind of
// key.
BENCHMARK_CAPTURE(BM_DsMapInsert, numbers, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StdInsert, numbers, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_DsMapInsert, strings, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StdInsert, strings, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_DsMapLookup, numbers, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StdLookup, numbers, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_DsMapLookup, strings, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StdLookup, strings, true)->Apply(Sizes);

BENCHMARK_MAIN();
