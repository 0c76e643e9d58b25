// Loading a large game data file: both passes over ~100 MB of bytecode with its strings, function
// and variable chains, and the bytecode check. Reports the chunk bytes parsed per second.
#include "core/Game_Data.h"
#include "game/Runner_Form.h"
#include "room/Room_Views.h"
#include "vm/Variable_Builtin.h"
#include "vm/Code_Function.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a synthetic game image in memory and times how long it takes to load. Writer appends
// little-endian words and hands back offsets, not pointers, because the byte vector may move as it
// grows; sizes, slots and links not yet known start as zero and are filled in through those
// offsets. MakeLargeGame writes texts first, then bytecode, then the function and variable tables,
// since the later chunks need text offsets and finished chains. The benchmark generates the image
// once and loads a fresh copy in each iteration.
struct Writer
{
    std::vector<uint8_t> bytes;
    size_t Word(uint32_t v)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        WriteU32LE(&bytes[at], v);
        return at;
    }
    void Set(size_t at, uint32_t v) { WriteU32LE(&bytes[at], v); }
    size_t Chunk(const char* tag)
    {
        bytes.insert(bytes.end(), tag, tag + 4);
        return Word(0);
    }
    // The size covers the payload only, without the tag and the size word. For GEN8 the size word
    // is at 12 and the payload ends at 192, which gives 176, or 44 words.
    void EndChunk(size_t sizeWord) { Set(sizeWord, uint32_t(bytes.size() - sizeWord - 4)); }
    // Returns the offset of the first character, past the length word. The length leaves out the
    // closing zero and the padding to a multiple of four: "abc" begun at 8 has its length there,
    // its characters at 12 to 14 and a zero at 15, and 12 is returned.
    uint32_t Text(const std::string& text)
    {
        Word(uint32_t(text.size()));
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return at;
    }
};

// A chain of references: each reference's word holds the distance to the next one.
struct Chain
{
    uint32_t first = 0;
    size_t last = 0;
    uint32_t count = 0;
    // References must be added in ascending order, as the distance is an unsigned difference. It
    // goes into the previous reference's patchWord, whose top five bits are kept: 0xA0000000 with
    // the next reference 12808 bytes on becomes 0xA0003208.
    void Add(Writer& w, size_t patchWord, size_t reference, uint32_t keepBits)
    {
        if (count == 0)
            first = uint32_t(reference);
        else
            w.Set(last, (ReadU32LE(&w.bytes[last]) & 0xF8000000u) | (uint32_t(reference - lastReference) & keepBits));
        // The newest reference has no successor yet, so its distance bits are cleared; the chain's
        // last word keeps distance zero.
        w.Set(patchWord, ReadU32LE(&w.bytes[patchWord]) & 0xF8000000u);
        last = patchWord;
        lastReference = reference;
        ++count;
    }
    size_t lastReference = 0;
};

constexpr const char* kFunctions[] = {"show_debug_message", "ds_list_create", "ds_map_create", "camera_create",
                                      "physics_world_create", "buffer_create", "audio_play_sound", "layer_get_id"};

std::vector<uint8_t> MakeLargeGame(size_t blocks, size_t instructionsPerBlock, size_t strings, size_t variables)
{
    Writer w;
    w.bytes = {'F', 'O', 'R', 'M'};
    const size_t length = w.Word(0);

    const size_t gen8 = w.Chunk("GEN8");
    const size_t header = w.bytes.size();
    for (int i = 0; i < 33 + 11; ++i)
        w.Word(0);
    w.Set(header, 0x1101);
    w.Set(header + 4 * 11, 2);
    w.Set(header + 4 * 17, 2);
    float speed = 60.0f;
    std::memcpy(&w.bytes[header + 4 * 43], &speed, 4);
    w.EndChunk(gen8);

    // Texts live in STRG; other chunks refer to them by offset.
    const size_t strg = w.Chunk("STRG");
    // Text order is strings, variables, functions, blocks. The strings come first so that a push.s
    // operand below the string count is directly an index into this table.
    const size_t total = strings + variables + std::size(kFunctions) + blocks;
    w.Word(uint32_t(total));
    const size_t slots = w.bytes.size();
    w.bytes.resize(slots + 4 * total);
    std::vector<uint32_t> text(total);
    for (size_t i = 0; i < total; ++i) {
        std::string t;
        if (i < strings)
            t = "a string of the game, number " + std::to_string(i);
        else if (i < strings + variables)
            t = "variable_" + std::to_string(i - strings);
        else if (i < strings + variables + std::size(kFunctions))
            t = kFunctions[i - strings - variables];
        else
            t = "tql_Script_block_" + std::to_string(i);
        // The slot points at the length word, while text[i] points four bytes further, at the
        // characters.
        w.Set(slots + 4 * i, uint32_t(w.bytes.size()));
        text[i] = w.Text(t);
    }
    w.EndChunk(strg);

    std::vector<Chain> variableChains(variables);
    std::vector<Chain> functionChains(std::size(kFunctions));
    const size_t code = w.Chunk("CODE");
    w.Word(uint32_t(blocks));
    const size_t entrySlots = w.bytes.size();
    w.bytes.resize(entrySlots + 4 * blocks);
    std::vector<std::pair<size_t, uint32_t>> blockStarts;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t start = w.bytes.size();
        for (size_t i = 0; i < instructionsPerBlock; ++i) {
            // k runs on across blocks, so the operands vary between them. With 1000 instructions a
            // block holds 200 whole groups of five, 32 bytes each, and the exit: 6404 bytes.
            const size_t k = b * instructionsPerBlock + i;
            switch (k % 5) {
            case 0:
                w.Word(0xC0060000u); // push.s
                w.Word(uint32_t(k % strings));
                break;
            case 1: {
                const size_t at = w.Word(0x45550000u | 0xFFFF); // pop.v.v self
                const size_t operand = w.Word(0xA0000000u);
                // Distances run from instruction to instruction, but the link is stored in the
                // operand word after it. With 2000 variables only 400 are ever hit, as k leaves 1
                // when divided by 5; the others keep a count of zero.
                variableChains[k % variables].Add(w, operand, at, 0x0FFFFFFFu);
                break;
            }
            case 2: {
                w.Word(0xD9020000u); // call.i, no arguments
                const size_t operand = w.Word(0);
                // Here the operand word is both the position and the place of the link, unlike for
                // variables.
                functionChains[k % std::size(kFunctions)].Add(w, operand, operand, 0xFFFFFFFFu);
                break;
            }
            case 3:
                w.Word(0x9E050000u); // popz.v
                break;
            default:
                w.Word(0xB6000001u); // b to the next instruction
                break;
            }
        }
        w.Word(0x9D020000u); // exit.i
        blockStarts.emplace_back(start, uint32_t(w.bytes.size() - start));
    }
    for (size_t b = 0; b < blocks; ++b) {
        w.Set(entrySlots + 4 * b, uint32_t(w.bytes.size()));
        w.Word(text[strings + variables + std::size(kFunctions) + b]);
        w.Word(blockStarts[b].second);
        w.Word(0);
        const size_t relative = w.Word(0);
        // The offset is relative to this very word and negative, because the bytecode precedes the
        // entry records.
        w.Set(relative, uint32_t(int32_t(blockStarts[b].first) - int32_t(relative)));
        w.Word(0);
    }
    w.EndChunk(code);

    const size_t func = w.Chunk("FUNC");
    w.Word(uint32_t(std::size(kFunctions)));
    for (size_t f = 0; f < std::size(kFunctions); ++f) {
        w.Word(text[strings + variables + f]);
        w.Word(functionChains[f].count);
        w.Word(functionChains[f].first);
    }
    w.Word(0);
    w.EndChunk(func);

    const size_t vari = w.Chunk("VARI");
    w.Word(0);
    w.Word(uint32_t(variables));
    w.Word(0);
    for (size_t v = 0; v < variables; ++v) {
        w.Word(text[strings + v]);
        w.Word(uint32_t(-1));
        w.Word(uint32_t(v));
        w.Word(variableChains[v].count);
        w.Word(variableChains[v].first);
    }
    w.EndChunk(vari);
    w.Set(length, uint32_t(w.bytes.size() - 8));
    return w.bytes;
}

void BM_GameDataLoad(benchmark::State& state)
{
    const std::vector<uint8_t> original = MakeLargeGame(20000, 1000, 200000, 2000);
    std::vector<uint8_t> image;
    for (auto _ : state) {
        state.PauseTiming();
        // Restored with the clock stopped, so nothing a load writes into the image reaches the
        // next iteration.
        image = original;
        Function_Clear();
        InitBuiltinVariables();
        RegisterCameraFunctions();
        state.ResumeTiming();
        const bool loaded = LoadChunkHeaders(image.data(), image.size()) && ProcessChunks(image.data(), image.size());
        if (!loaded)
            state.SkipWithError("the generated game did not load");
    }
    // Leaves out the eight bytes of the FORM tag and its length, as the length word itself does.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(original.size() - 8));
    state.counters["MB"] = double(original.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_GameDataLoad)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_MAIN();
