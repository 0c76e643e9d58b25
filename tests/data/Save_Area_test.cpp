/*
 * Checks how names used by a game become real paths, and what the file helpers then do at those
 * paths. A relative write goes to the save area, m_data/P/, while a relative read resolves under
 * m_game; both resolvers answer an empty string for a name they refuse. The project name, the
 * current folder, the allow lists and g_SandboxOff are process-wide inputs, so a test must set
 * them before the resolver call they are meant to affect.
 */
#include "File_Fixture.h"

#include "core/Memory_Manager.h"
#include "data/IniFile.h"

#include <sys/resource.h>

#include <csignal>

#include <fstream>

namespace {

// Binary mode keeps \r\n as it is on disk. A file that cannot be opened gives an empty string, so
// it shows up as a failed comparison.
std::string Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(FileLayerTest, SaveAreaIsDataHomeAndProjectName)
{
    EXPECT_EQ(GetSaveDirectory(), m_data + "/P/");
    // Without a project name there is no save area at all, rather than the bare data home.
    SaveArea_SetProjectName("");
    EXPECT_EQ(GetSaveDirectory(), "");
}

TEST_F(FileLayerTest, ProjectNameCannotMoveTheSaveArea)
{
    for (const char* name : {"..", "../x", "a/../../b", "a\\..\\b", "."}) {
        SaveArea_SetProjectName(name);
        std::string area = GetSaveDirectory();
        EXPECT_EQ(area.rfind(m_data + "/", 0), 0u) << name;
        // The first slash after the data home must also be the last character, so the name became
        // exactly one folder: with "/d" and "/d/P/" the search starts at 3 and finds 4, the last
        // index. The names . and .. would pass this too, hence the next two checks.
        EXPECT_EQ(area.find('/', m_data.size() + 1), area.size() - 1) << name << " -> " << area;
        EXPECT_NE(area, m_data + "/./") << name;
        EXPECT_NE(area, m_data + "/../") << name;
    }
}

TEST_F(FileLayerTest, IniFileWrittenByRelativeNameLandsInTheSaveAreaAndReadsBack)
{
    {
        IniFile ini("settings/game.ini");
        ini.WriteString("s", "k", "v");
        bool written = false;
        MM_FREE(ini.Serialise(&written));
        EXPECT_TRUE(written);
    }
    EXPECT_EQ(Load(Save("settings/game.ini")), "[s]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_game + "/settings/game.ini"));
    IniFile again("settings/game.ini");
    ASSERT_NE(again.FindKey("s", "k"), nullptr);
    EXPECT_EQ(again.FindKey("s", "k")->value, "v");
}

TEST_F(FileLayerTest, WritesOutsideTheGamePlacesAreRefused)
{
    std::string outside = (m_root / "outside.txt").string();
    // In the third name the first .. only cancels a, and the second one climbs out.
    for (const std::string& name : {outside, std::string("../outside.txt"), std::string("a/../../outside.txt"),
                                    std::string("..\\outside.txt")}) {
        EXPECT_EQ(ResolveSavePath(name), "") << name;
        EXPECT_FALSE(WriteFileUtf8(name.c_str(), "x", 1)) << name;
        EXPECT_EQ(ResolveReadPath(name), "") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(DeleteSaveFile(outside.c_str()));
}

TEST_F(FileLayerTest, ResolversMapTheGamePlaces)
{
    EXPECT_EQ(ResolveSavePath("a/b.txt"), Save("a/b.txt"));
    EXPECT_EQ(ResolveSavePath("a\\b.txt"), Save("a/b.txt"));
    EXPECT_EQ(ResolveSavePath(m_game + "/x.txt"), Save("x.txt"));
    EXPECT_EQ(ResolveSavePath(Save("y.txt")), Save("y.txt"));
    EXPECT_EQ(ResolveReadPath("a/b.txt"), m_game + "/a/b.txt");
    EXPECT_EQ(ResolveReadPath(Save("y.txt")), "");
    EXPECT_EQ(ResolveSavePath(""), "");
    EXPECT_EQ(ResolveReadPath(static_cast<const char*>(nullptr)), "");
}

TEST_F(FileLayerTest, CurrentFolderAdmitsOnlyAtAFolderBoundary)
{
    std::string sibling = m_game + "2/file.txt"; // ".../game2/file.txt" is not inside ".../game"
    EXPECT_EQ(ResolveSavePath(sibling), "");
    EXPECT_EQ(ResolveReadPath(sibling), "");
    // With the root as current folder every absolute path lies inside it, so /etc/passwd loses its
    // leading slash and is moved under the save area like any game path.
    std::filesystem::current_path("/");
    EXPECT_EQ(ResolveSavePath("/etc/passwd"), Save("etc/passwd"));
}

TEST_F(FileLayerTest, SaveAreaInsideTheCurrentFolderIsNotMappedTwice)
{
    // m_root holds the save area too, so this path matches both places. The save area has to win,
    // or its own folders would be appended to it a second time.
    std::filesystem::current_path(m_root.Path());
    EXPECT_EQ(ResolveSavePath(Save("z.txt")), Save("z.txt"));
}

TEST_F(FileLayerTest, EmptySaveAreaKeepsWritesInTheGameFolders)
{
    SaveArea_SetProjectName("");
    EXPECT_EQ(ResolveSavePath("f.txt"), m_game + "/f.txt");
    EXPECT_EQ(ResolveSavePath("/etc/passwd"), "");
    EXPECT_EQ(ResolveSavePath((m_root / "elsewhere.txt").string()), "");
}

TEST_F(FileLayerTest, AllowListsAndTheSandboxSwitch)
{
    std::string picked = (m_root / "Picked.txt").string();
    PathList_Push(&g_AllowedReadPaths, picked.c_str(), 0);
    PathList_Push(&g_AllowedWritePaths, (m_root / "ext").string().c_str(), 1);
    EXPECT_EQ(ResolveReadPath(picked), picked);
    EXPECT_EQ(ResolveReadPath((m_root / "picked.txt").string()), ""); // exact entries keep their case
    EXPECT_EQ(ResolveSavePath(picked), "");
    // Prefix entries are plain prefixes, as extensions register them.
    EXPECT_EQ(ResolveSavePath((m_root / "ext/a.txt").string()), (m_root / "ext/a.txt").string());
    // "ext" has no closing slash, so it admits extra.txt as well as the contents of ext/.
    EXPECT_EQ(ResolveSavePath((m_root / "extra.txt").string()), (m_root / "extra.txt").string());
    g_SandboxOff = 1;
    EXPECT_EQ(ResolveSavePath(picked), picked);
    EXPECT_EQ(ResolveReadPath("/etc/hostname"), "/etc/hostname");
}

TEST_F(FileLayerTest, LongPathsResolveWhole)
{
    std::string name(3000, 'n');
    std::string deep = "d/" + name + "/" + name;
    EXPECT_EQ(ResolveSavePath(deep), Save(deep));
}

TEST_F(FileLayerTest, WholeFileHelpers)
{
    ASSERT_TRUE(WriteFileUtf8("dir/f.bin", "abc", 3));
    EXPECT_TRUE(SaveFileExists("dir/f.bin"));
    EXPECT_FALSE(ReadFileExists("dir/f.bin"));
    size_t size = 99;
    uint8_t* data = LoadFileFromSavePath("dir/f.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    // No length is passed here, so the comparison relies on a zero byte after the three that size
    // counts.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "abc");
    MM_FREE(data);

    m_root.WriteFile("game/empty.txt", "");
    data = LoadFileFromReadPath("empty.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    // An empty file still gives a buffer, holding just the terminator, so null is left to mean
    // failure.
    EXPECT_EQ(data[0], 0);
    MM_FREE(data);
    EXPECT_EQ(LoadFileFromReadPath(".", &size), nullptr); // a folder has no bytes

    EXPECT_TRUE(DeleteSaveFile("dir/f.bin"));
    EXPECT_FALSE(SaveFileExists("dir/f.bin"));
}

TEST_F(FileLayerTest, FailedWriteLeavesTheOldFileAndReportsFailure)
{
    ASSERT_TRUE(WriteFileUtf8("keep.txt", "old", 3));
    // A file-size limit makes the write fail half-way, for every user.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ ends the process by default; when it is ignored, the write past the limit returns an
    // error instead.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Four bytes admit the start of the 11-byte text but not all of it. The hard limit is
    // untouched, so the soft one can be raised again.
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    bool written = WriteFileUtf8("keep.txt", "much longer", 11);
    // The limit is lifted before the first check, because a report written to a file would be cut
    // by it too.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(Load(Save("keep.txt")), "old");
    // One entry means that the failed write left no partial file beside keep.txt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_data + "/P"), {}), 1);
}
