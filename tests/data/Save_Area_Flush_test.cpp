// Whole-file writes survive a lost process and a lost power: the bytes are flushed before the
// rename and the folder after it, a runner killed while writing leaves the old or the new file,
// and the temporary files of killed writers are removed at the next start.
#include "support/Deadline.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include "data/Save_Area.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

// A game saving two large buffers by turns into the file save, eight saves a step, so that most of
// its time is spent writing.
std::string SavingGame(int size, const std::string& save)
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
    code += ".globalinit init\n\n.code step\n    pushi.e 0\n    pop.v.i global.k\nagain:\n    push.s \"" + save +
            "\"\n";
    code += R"(    conv.s.v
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

// The names of the files in a folder while writers come and go in it: a file that goes while the
// folder is read is left out.
std::vector<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// The processors this process may run on.
size_t AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? size_t(std::max(1, CPU_COUNT(&set))) : 1;
}

// The temporary files of a save's writes among the names of a folder.
size_t TemporariesOf(const std::vector<std::string>& files, const std::string& save)
{
    return size_t(std::count_if(files.begin(), files.end(), [&](const std::string& name) {
        return name.rfind(save + ".tmp", 0) == 0;
    }));
}

// Runners writing large saves over and over are killed at random points of their writes: each
// save is one of its two whole versions, and the next start removes what the killed writes left
// behind. The runners run side by side, as many at once as the test has processors, each with a
// save of its own in the one save area: most of a runner's time before its kill is its start-up,
// which one after another kept all processors but one idle.
TEST(SaveAreaFlush, AKilledWriterLeavesTheOldOrTheNewFileAndTheNextStartClearsItsTemporaries)
{
    constexpr int kSize = 4 << 20;
    constexpr int kWriters = 12;
    TempDir dir;
    SaveAreaHome home(dir.Path());
    const std::string room = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "objects": [{"name": "w", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    const std::filesystem::path area = dir / "Game";
    struct Writer
    {
        std::string save;
        std::filesystem::path game;
        std::unique_ptr<ChildProcess> runner;
        ino_t firstSave = 0;
        std::chrono::steady_clock::time_point killAt; // once it is inside a write
        bool done = false;
    };
    std::vector<Writer> writers(kWriters);
    for (int k = 0; k < kWriters; ++k) {
        Writer& w = writers[size_t(k)];
        w.save = "big" + std::to_string(k) + ".sav";
        w.game = dir / ("saving" + std::to_string(k) + ".win");
        WriteGame(w.game, SavingGame(kSize, w.save), room);
    }
    const size_t atOnce = std::min(AvailableCores(), writers.size());
    std::srand(unsigned(getpid()));
    size_t leftBehind = 0;
    int killed = 0;
    const auto killInsideAWrite = [&] {
        const std::vector<std::string> files = NamesIn(area);
        const auto now = std::chrono::steady_clock::now();
        size_t running = 0;
        for (Writer& w : writers) {
            if (w.done)
                continue;
            if (!w.runner) {
                if (running == atOnce)
                    continue;
                w.runner =
                    std::make_unique<ChildProcess>(RunnerExePath(), std::vector<std::string>{"-game", w.game.string()});
            }
            ++running;
            if (w.killAt == std::chrono::steady_clock::time_point{}) {
                if (!w.runner->Running()) {
                    ADD_FAILURE() << "the runner of " << w.save << " ended unkilled\n"
                                  << w.runner->Out() << w.runner->Err();
                    w.done = true;
                    continue;
                }
                // Killed once this run has replaced its save at least once, so that it is in its
                // writes, and then inside a write: once the next temporary file is there, at a
                // random point of it.
                const ino_t save = InodeOf(area / w.save);
                if (w.firstSave == 0)
                    w.firstSave = save;
                else if (save != w.firstSave && TemporariesOf(files, w.save) > 0)
                    w.killAt = now + std::chrono::microseconds(std::rand() % 20000);
                continue;
            }
            if (now < w.killAt)
                continue;
            w.runner->Kill();
            w.done = true;
            ++killed;
            EXPECT_TRUE(IsWholeSave(ReadWholeFile(area / w.save), kSize)) << w.save << " torn by the kill";
            leftBehind += TemporariesOf(NamesIn(area), w.save);
        }
        return std::all_of(writers.begin(), writers.end(), [](const Writer& w) { return w.done; });
    };
    // Each runner keeps the margin a wait for one process has, however few run at once.
    const ScopedDeadline margin(DeadlineOfWaits() * kWriters);
    ASSERT_TRUE(WaitUntil(killInsideAWrite))
        << killed << " of " << kWriters
        << " runners killed; the others never replaced their saves and began another write";
    ASSERT_EQ(killed, kWriters);
    // Whether or not the last kill fell inside a write, one killed writer's file is there.
    std::ofstream(area / ("big0.sav.tmp" + std::to_string(EndedProcess()) + "-3")) << "partial";

    WriteGame(dir / "ending.win", ".code end\n    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n"
                                  ".globalinit end\n", R"({"header": {"room_order": [0]}, "rooms": [{"name": "r"}]})");
    const ProcessResult next = RunRunner({"-game", (dir / "ending.win").string()});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    std::vector<std::string> saves;
    for (const Writer& w : writers)
        saves.push_back(w.save);
    std::sort(saves.begin(), saves.end());
    EXPECT_EQ(FilesUnder(area), saves) << leftBehind << " kills left a temporary file";
    EXPECT_GT(leftBehind, 0u) << "no kill fell inside a write";
    RecordProperty("kills_inside_a_write", int(leftBehind));
}
