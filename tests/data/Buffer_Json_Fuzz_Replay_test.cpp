// Replays the seed corpora of the JSON, device-bound map and inflate fuzz harnesses through their
// entries in every build (g++, with the sanitizers): every seed, every prefix of it and every
// single-byte change, since cut and damaged data is what these readers meet.
#include "../../fuzz/ds_secure/Ds_Secure_Fuzz_Input.h"
#include "../../fuzz/inflate/Inflate_Fuzz_Input.h"
#include "../../fuzz/json/Json_Fuzz_Input.h"

#include "core/Base64.h"
#include "core/Memory_Manager.h"
#include "data/DS_Secure.h"
#include "support/Recording_Console.h"
#include "support/Test_Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kFuzz = TestsSourceDir().parent_path() / "fuzz";

size_t ReplayCorpus(const char* harness, int (*entry)(const uint8_t*, size_t))
{
    size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(kFuzz / harness / "corpus")) {
        std::ifstream in(file.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().filename().string());
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
            EXPECT_EQ(entry(bytes.data(), cut), 0);
        for (size_t at = 1; at < bytes.size(); ++at) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= 0xA5;
            entry(changed.data(), changed.size());
        }
        ++seeds;
    }
    return seeds;
}

TEST(BufferJsonFuzzCorpus, EverySeedReadsOrFailsCleanly)
{
    RecordingConsole quiet;
    DS_FreeAll();
    EXPECT_GE(ReplayCorpus("json", JsonFuzz_OneInput), 6u);
    EXPECT_GE(ReplayCorpus("ds_secure", DsSecureFuzz_OneInput), 3u);
    EXPECT_GE(ReplayCorpus("inflate", InflateFuzz_OneInput), 4u);
    int32_t capacity = 0;
    EXPECT_EQ(Buffer_CountInUse(&capacity), 0);
}

// The device-bound seeds reach the map reader only when they load; a seed that stopped loading
// (a changed header derivation) would leave the harness testing the header check alone.
TEST(BufferJsonFuzzCorpus, DeviceBoundSeedsLoadUnderTheFixedMachine)
{
    RecordingConsole quiet;
    for (const char* name : {"empty_map", "nested_map"}) {
        std::ifstream in(kFuzz / "ds_secure" / "corpus" / name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 80u) << name;
        MachineGuid_Override(kDsSecureFuzzMachine);
        const int32_t handle = Buffer_Create(static_cast<int32_t>(bytes.size()), eBuffer_Grow, 1);
        Buffer_WriteRawByIndex(handle, bytes.data() + 1, static_cast<int32_t>(bytes.size() - 1));
        Buffer_Get(handle)->m_Cursor = 0;
        RValue args[1];
        RValue_SetReal(&args[0], handle);
        RValue result;
        RValue_SetUndefined(&result);
        F_DsMapSecureLoadBuffer(result, nullptr, nullptr, 1, args);
        EXPECT_GE(ZqGI32(&result, 0), 0) << name;
        RValue_Free(&result);
        Buffer_Delete(handle);
        DS_FreeAll();
        MachineGuid_Override(nullptr);
    }
}

void WriteSecureSeed(const char* name, const std::string& json, uint8_t selector)
{
    MachineGuid_Override(kDsSecureFuzzMachine);
    char* header = DsSecure_MakeDigest();
    std::ofstream out(kFuzz / "ds_secure" / "corpus" / name, std::ios::binary);
    out.put(static_cast<char>(selector));
    out << std::string(header, 80) << Base64_EncodeText(json.c_str(), json.size() + 1);
    MM_FREE(header);
    MachineGuid_Override(nullptr);
}

// Run by hand to remake the device-bound seeds (the others are plain texts and zlib streams):
//   build/asan/tests/test_data --gtest_also_run_disabled_tests --gtest_filter='*WriteSecureSeeds*'
TEST(BufferJsonFuzzCorpus, DISABLED_WriteSecureSeeds)
{
    WriteSecureSeed("empty_map", "{ }", 0);
    WriteSecureSeed("nested_map", R"({ "a": { "b": [ 1, "two", { "c": null } ] }, "d": 2.5 })", 0);
    WriteSecureSeed("nested_map_cursor_one_in", R"({ "list": [ [ ], { } ], "s": "x" })", 1);
}

} // namespace
