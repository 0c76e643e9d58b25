// file_exists of a name that does not exist, called through the registry as a game calls it, with
// 1,000 and 10,000 other files in the game's folder and in the save area (each of which a missing
// name is looked up in, ignoring letter case). The folders were last changed before the timing
// starts, as a game's folders are while it plays; BM_LstatMissing is the floor: one lstat of the
// same missing path. Run the Release build.
#include "core/Memory_Manager.h"
#include "core/Runner_State.h"
#include "core/Working_Directory.h"
#include "data/Function_File.h"
#include "data/Save_Area.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* kMissing = "slot_missing.sav";

// A game folder that is the current folder and a save area, each holding count small files; removed
// when the row ends.
class FilledFolders {
public:
    explicit FilledFolders(int64_t count)
    {
        std::string pattern = (fs::temp_directory_path() / "bench_file_exists_XXXXXX").string();
        m_root = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        const fs::path game = m_root / "Game";
        const fs::path save = m_root / "data" / "P";
        fs::create_directories(game);
        fs::create_directories(save);
        for (int64_t i = 0; i < count; ++i) {
            const std::string name = "Slot_" + std::to_string(i) + ".sav";
            std::ofstream(game / name) << "g";
            std::ofstream(save / name) << "s";
        }
        m_oldCwd = fs::current_path();
        fs::current_path(game);
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        const std::string gameFile = (game / "data.win").string();
        ReplaceStateText(g_pGameFileName, gameFile.c_str());
        ClearGameDirectoryCache();
        SetupWorkingDirectory(g_pGameFileName);
        SaveArea_SetProjectName("P");
        m_missing = (game / kMissing).string();
        // Past the time stamps' granularity, so that a listing made now is one that is kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    ~FilledFolders()
    {
        fs::current_path(m_oldCwd);
        ReplaceStateText(g_pGameFileName, nullptr);
        ClearGameDirectoryCache();
        SaveArea_SetProjectName("");
        unsetenv("XDG_DATA_HOME");
        std::error_code error;
        fs::remove_all(m_root, error);
    }

    const std::string& MissingPath() const { return m_missing; }

private:
    fs::path m_root;
    fs::path m_oldCwd;
    std::string m_missing;
};

TRoutine FileExistsRoutine()
{
    MemoryManager::Init();
    Function_Clear();
    Function_File_Init();
    int32_t id = -1;
    const char* name = nullptr;
    TRoutine routine = nullptr;
    int32_t argc = 0;
    if (Function_Find("file_exists", &id))
        Function_GetByIndex(id, &name, &routine, &argc);
    return routine;
}

void BM_FileExistsMissing(benchmark::State& state)
{
    const TRoutine routine = FileExistsRoutine();
    if (routine == nullptr) {
        state.SkipWithError("file_exists is not registered");
        return;
    }
    FilledFolders folders(state.range(0));
    RValue name{};
    RValue_InitString(&name, kMissing);
    RValue result{};
    routine(result, nullptr, nullptr, 1, &name);
    for (auto _ : state) {
        routine(result, nullptr, nullptr, 1, &name);
        benchmark::DoNotOptimize(result);
    }
    if (RValue_Kind(&result) != VALUE_REAL || result.val != 0)
        state.SkipWithError("the missing name was found");
    RValue_Free(&name);
}

void BM_LstatMissing(benchmark::State& state)
{
    FilledFolders folders(state.range(0));
    struct stat info;
    for (auto _ : state)
        benchmark::DoNotOptimize(lstat(folders.MissingPath().c_str(), &info));
}

BENCHMARK(BM_FileExistsMissing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LstatMissing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
