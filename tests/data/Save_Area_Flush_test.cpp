// Whole-file writes survive a lost process and a lost power: the bytes are flushed before the
// rename and the folder after it, a runner killed while writing leaves the old or the new file,
// and the temporary files of killed writers are removed at the next start.
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include "data/Save_Area.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Flush
{
    bool folder;
    std::string target; // what the target file held at the flush
};
std::vector<Flush> s_flushes;
std::string s_target;
int s_failFlush = -1; // the flush (by number) that fails, -1 none

int ObserveFlush(int fd)
{
    struct stat info;
    fstat(fd, &info);
    s_flushes.push_back({S_ISDIR(info.st_mode), ReadWholeFile(s_target)});
    return int(s_flushes.size()) - 1 == s_failFlush ? -1 : 0;
}

std::vector<std::string> FilesUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has ended and been waited for.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

class SaveAreaHome
{
public:
    explicit SaveAreaHome(const std::filesystem::path& home)
    {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        SaveArea_SetProjectName("Flushed");
    }
    ~SaveAreaHome()
    {
        unsetenv("XDG_DATA_HOME");
        SaveArea_SetProjectName("");
    }
};

} // namespace

TEST(SaveAreaFlush, TheFileIsFlushedBeforeTheRenameAndTheFolderAfterIt)
{
    TempDir dir;
    s_target = (dir / "slot.sav").string();
    ASSERT_TRUE(WriteWholeFileReplacing(s_target, "old", 3));
    int (*const kept)(int) = g_pFileSync;
    g_pFileSync = ObserveFlush;
    s_flushes.clear();
    EXPECT_TRUE(WriteWholeFileReplacing(s_target, "new", 3));
    ASSERT_EQ(s_flushes.size(), 2u);
    EXPECT_FALSE(s_flushes[0].folder);
    EXPECT_EQ(s_flushes[0].target, "old");
    EXPECT_TRUE(s_flushes[1].folder);
    EXPECT_EQ(s_flushes[1].target, "new");

    // A file that cannot be flushed is not renamed: the old file stays, and nothing beside it.
    s_flushes.clear();
    s_failFlush = 0;
    EXPECT_FALSE(WriteWholeFileReplacing(s_target, "lost", 4));
    s_failFlush = -1;
    g_pFileSync = kept;
    EXPECT_EQ(ReadWholeFile(s_target), "new");
    EXPECT_EQ(FilesUnder(dir.Path()), std::vector<std::string>{"slot.sav"});
}

TEST(SaveAreaFlush, TemporaryFilesOfEndedWritersAreRemoved)
{
    TempDir dir;
    SaveAreaHome home(dir.Path());
    const std::filesystem::path area = dir / "Flushed";
    std::filesystem::create_directories(area / "slots");
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(getpid());
    for (const std::string& name : std::vector<std::string>{"a.sav.tmp" + ended + "-0", "slots/b.sav.tmp" + ended + "-12",
                                                            "c.sav.tmp" + running + "-1", "d.sav.tmp" + ended + "-",
                                                            "e.sav.tmpx-1", ".tmp" + ended + "-1", "f.sav"})
        std::ofstream(area / name) << "x";
    EXPECT_EQ(SaveArea_RemoveStaleTemporaries(), 2);
    EXPECT_EQ(FilesUnder(area), (std::vector<std::string>{".tmp" + ended + "-1", "c.sav.tmp" + running + "-1",
                                                          "d.sav.tmp" + ended + "-", "e.sav.tmpx-1", "f.sav"}));
}

// A game saving two large buffers by turns, eight saves a step, so that most of its time is spent
// writing.
std::string SavingGame(int size)
{
    std::string code = ".code init\n    pushi.e 0\n    pop.v.i global.flip\n";
    for (const auto& [name, byte] : {std::pair{"a", 'A'}, std::pair{"b", 'B'}}) {
        const std::string global = std::string("global.") + name;
        code += "    pushi.e 1\n    conv.i.v\n    pushi.e 0\n    conv.i.v\n    push.i " + std::to_string(size) +
                "\n    conv.i.v\n    call.i buffer_create, 3\n    pop.v.v " + global + "\n";
        // buffer_fill (buffer, offset 0, buffer_u8, byte, size)
        code += "    push.i " + std::to_string(size) + "\n    conv.i.v\n    pushi.e " + std::to_string(int(byte)) +
                "\n    conv.i.v\n    pushi.e 1\n    conv.i.v\n    pushi.e 0\n    conv.i.v\n    push.v " + global +
                "\n    call.i buffer_fill, 5\n    popz.v\n";
    }
    code += R"(.globalinit init

.code step
    pushi.e 0
    pop.v.i global.k
again:
    push.s "big.sav"
    conv.s.v
    push.v global.flip
    pushi.e 0
    set.i.v ==
    bf second
    push.v global.a
    b save
second:
    push.v global.b
save:
    call.i buffer_save, 2
    popz.v
    pushi.e 1
    push.v global.flip
    sub.v.i
    pop.v.v global.flip
    push.v global.k
    pushi.e 1
    add.i.v
    pop.v.v global.k
    push.v global.k
    pushi.e 8
    set.i.v <
    bt again
)";
    return code;
}

void WriteGame(const std::filesystem::path& path, const std::string& assembly, const std::string& json)
{
    tools::GameDataBuilder game;
    game.AddAssembly(assembly);
    tools::LoadGameDescription(game, json, {});
    const std::vector<uint8_t> bytes = game.Build();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The file's inode number, 0 when there is none: a replacing write gives the name a new one.
ino_t InodeOf(const std::filesystem::path& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Whole: the size and every byte one of the two fills.
bool IsWholeSave(const std::string& bytes, size_t size)
{
    return bytes.size() == size && (bytes.find_first_not_of('A') == std::string::npos ||
                                     bytes.find_first_not_of('B') == std::string::npos);
}

// A runner writing a large save over and over is killed at random points of its writes, many
// times: the save is always one of the two whole, and the next start removes what the killed
// writes left behind.
TEST(SaveAreaFlush, AKilledWriterLeavesTheOldOrTheNewFileAndTheNextStartClearsItsTemporaries)
{
    constexpr int kSize = 4 << 20;
    TempDir dir;
    SaveAreaHome home(dir.Path());
    const std::string room = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "objects": [{"name": "w", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    WriteGame(dir / "saving.win", SavingGame(kSize), room);
    const std::filesystem::path area = dir / "Game";
    const std::filesystem::path save = area / "big.sav";
    std::srand(unsigned(getpid()));
    size_t leftBehind = 0;
    for (int kill = 0; kill < 12; ++kill) {
        // Killed once this run has replaced the save at least once, so that it is in its writes.
        const ino_t before = InodeOf(save);
        ChildProcess runner(RunnerExePath(), {"-game", (dir / "saving.win").string()});
        ASSERT_TRUE(runner.WaitUntil([&] { return InodeOf(save) != before; }))
            << "the runner wrote no save\n" << runner.Out() << runner.Err();
        // Then inside a write: once the next temporary file is there, at a random point of it.
        runner.WaitUntil([&] { return FilesUnder(area).size() >= 2; });
        std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 20000));
        runner.Kill();
        EXPECT_TRUE(IsWholeSave(ReadWholeFile(save), kSize)) << "torn after kill " << kill;
        leftBehind += FilesUnder(area).size() - 1;
    }
    // Whether or not the last kill fell inside a write, one killed writer's file is there.
    std::ofstream(area / ("big.sav.tmp" + std::to_string(EndedProcess()) + "-3")) << "partial";

    WriteGame(dir / "ending.win", ".code end\n    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n"
                                  ".globalinit end\n", R"({"header": {"room_order": [0]}, "rooms": [{"name": "r"}]})");
    const ProcessResult next = RunRunner({"-game", (dir / "ending.win").string()});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(FilesUnder(area), std::vector<std::string>{"big.sav"}) << leftBehind << " kills left a temporary file";
    EXPECT_GT(leftBehind, 0u) << "no kill fell inside a write";
    RecordProperty("kills_inside_a_write", int(leftBehind));
}
