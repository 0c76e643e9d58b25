// json_encode and json_decode of a nested map of about 1 MB, beside json-c's writer and parser
// over the same text in the same run. Run the Release build; each BM_Runner* should stay within
// twice its BM_JsonC*. json_decode parses with json-c and releases the tree after building the
// maps, so json-c's parse is timed with its release.

#include "core/Json_Tree.h"
#include "core/Memory_Manager.h"
#include "data/Json_Value.h"
#include "data/Support_Data_Structures.h"

#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <string>

namespace {

// Records of numbers, texts, booleans, nulls, a list and a nested map, until the text is 1 MB.
const std::string& SampleText()
{
    static const std::string text = [] {
        std::string s = "{ ";
        for (int i = 0; s.size() < 1000000; ++i) {
            if (i > 0)
                s += ", ";
            const std::string n = std::to_string(i);
            s += "\"record_" + n + "\": { \"id\": " + n + ", \"name\": \"item number " + n + "\", \"score\": " +
                 std::to_string(i * 0.37) + ", \"alive\": " + (i % 2 ? "true" : "false") +
                 ", \"owner\": null, \"tags\": [ \"red\", \"green\", " + n + ", 1.5 ], \"pos\": { \"x\": " +
                 std::to_string(i % 640) + ", \"y\": " + std::to_string(i % 480) + ".25, \"layer\": \"Instances\" } }";
        }
        return s + " }";
    }();
    return text;
}

void BM_RunnerJsonDecode(benchmark::State& state)
{
    MemoryManager::Init();
    const std::string& text = SampleText();
    for (auto _ : state) {
        const int32_t map = DsMap_FromJsonText(text.c_str());
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        DS_FreeAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_JsonCParse(benchmark::State& state)
{
    const std::string& text = SampleText();
    for (auto _ : state) {
        json_object* object = json_tokener_parse(text.c_str());
        benchmark::DoNotOptimize(object);
        json_object_put(object);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_RunnerJsonEncode(benchmark::State& state)
{
    MemoryManager::Init();
    const std::string& text = SampleText();
    const int32_t map = DsMap_FromJsonText(text.c_str());
    size_t written = 0;
    for (auto _ : state) {
        const std::string out = DsMap_ToJsonString(g_DSMaps.Get(map));
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(written));
    DS_FreeAll();
}

void BM_JsonCWrite(benchmark::State& state)
{
    json_object* object = json_tokener_parse(SampleText().c_str());
    size_t written = 0;
    for (auto _ : state) {
        // json-c keeps the text inside the object; a copy makes it the caller's, as json_encode's is.
        const std::string out = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(written));
    json_object_put(object);
}

// The tree alone, without the ds maps: json-c's parse with the runner's checks of nesting and
// member order, and the tree's release, which json_decode pays as well.
void BM_RunnerJsonParseTree(benchmark::State& state)
{
    const std::string& text = SampleText();
    for (auto _ : state) {
        JsonTree tree;
        benchmark::DoNotOptimize(Json_Parse(text.c_str(), &tree));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_RunnerJsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonCParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerJsonEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonCWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerJsonParseTree)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
