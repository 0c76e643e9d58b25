/*
 * Tries the folder, file and path helpers on the real file system, mostly on small trees built
 * under a TempDir. The results do not share one convention: the kind tests and
 * CreateDirectoryRecursive return true for yes, DeleteDirectoryRecursive returns nonzero on
 * success, and RenameFileUtf8 returns zero on success. The temporary-folder test changes the
 * process environment and the folder chosen from it, so its fixture puts both back.
 */
#include "core/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/Environment.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(Folders, DirectoryAndFileTestsTellKindsApart)
{
    TempDir dir;
    std::string file = dir.WriteFile("f.txt", "x").string();
    std::string folder = dir.Path().string();
    std::string missing = (dir / "missing").string();
    EXPECT_TRUE(DirectoryExists(folder.c_str()));
    EXPECT_FALSE(DirectoryExists(file.c_str()));
    EXPECT_FALSE(DirectoryExists(missing.c_str()));
    EXPECT_FALSE(DirectoryExists(nullptr));
    EXPECT_TRUE(PathIsFile(file.c_str()));
    EXPECT_FALSE(PathIsFile(folder.c_str()));
    EXPECT_FALSE(PathIsFile(missing.c_str()));
    EXPECT_FALSE(PathIsFile("/dev/null")) << "a device is not a file";
    EXPECT_FALSE(PathIsFile(nullptr));
}

TEST(Folders, CreateDirectoryRecursiveMakesMissingParentsAndTrimsTheSeparator)
{
    TempDir dir;
    fs::create_directory(dir / "a");
    // Only "a" exists, so both "b" and "c" have to be made. The text must be writable, since the
    // call edits it in place.
    std::string path = (dir / "a" / "b" / "c").string() + "/";
    EXPECT_TRUE(CreateDirectoryRecursive(path.data()));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    // Compared through c_str() because the call shortens the text inside the buffer, while
    // path.size() still counts the old length.
    EXPECT_EQ(std::string(path.c_str()), (dir / "a" / "b" / "c").string()) << "the caller's text loses its separator";

    std::string existing = dir.Path().string();
    EXPECT_TRUE(CreateDirectoryRecursive(existing.data()));
    // The root consists of nothing but a separator. Taken as empty text it would be refused, as
    // the next test shows for "".
    char root[] = "/";
    EXPECT_TRUE(CreateDirectoryRecursive(root));
}

TEST(Folders, CreateDirectoryRecursiveRefusesWhatItCannotMake)
{
    TempDir dir;
    char single[] = "runner-no-parent-folder";
    EXPECT_FALSE(CreateDirectoryRecursive(single));
    EXPECT_FALSE(fs::exists(single)) << "a name without separator is not created";

    char empty[] = "";
    EXPECT_FALSE(CreateDirectoryRecursive(empty));
    EXPECT_FALSE(CreateDirectoryRecursive(nullptr));

    // "f" is a regular file, so no folder can be made below it.
    std::string throughFile = (dir.WriteFile("f", "x") / "sub").string();
    EXPECT_FALSE(CreateDirectoryRecursive(throughFile.data()));
}

TEST(Folders, DeleteDirectoryRecursiveRemovesReadOnlyFilesAndFoldersInNestedFolders)
{
    TempDir dir;
    fs::path tree = dir / "tree";
    dir.WriteFile("tree/top.txt", "1");
    dir.WriteFile("tree/a/b/deep.txt", "2");
    fs::path readOnly = dir.WriteFile("tree/a/locked.txt", "3");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    // Must follow the writes, as a folder without write permission takes no new entries. For an
    // ordinary user it also keeps deep.txt from being removed until the folder is made writable
    // again, which the deletion has to do by itself.
    ASSERT_EQ(chmod((tree / "a" / "b").c_str(), 0555), 0);

    EXPECT_NE(DeleteDirectoryRecursive(tree.c_str()), 0);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(dir.Path()));
}

TEST(Folders, DeleteDirectoryRecursiveRemovesLinksWithoutFollowingThem)
{
    TempDir dir;
    fs::path kept = dir.WriteFile("outside/keep.txt", "keep");
    dir.WriteFile("tree/x.txt", "x");
    fs::create_directory_symlink(dir / "outside", dir / "tree" / "link");
    fs::create_directory_symlink(dir / "outside", dir / "toplink");

    // A link given as the starting path is refused even though it leads to a folder. Inside a
    // tree, a link is removed as an entry and its target stays, which the check of keep.txt
    // confirms.
    EXPECT_EQ(DeleteDirectoryRecursive((dir / "toplink").c_str()), 0) << "a link is not a folder";
    EXPECT_NE(DeleteDirectoryRecursive((dir / "tree").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(kept));
}

TEST(Folders, DeleteDirectoryRecursiveFailsForWhatIsNotAFolder)
{
    TempDir dir;
    fs::path file = dir.WriteFile("f", "x");
    EXPECT_EQ(DeleteDirectoryRecursive(nullptr), 0);
    EXPECT_EQ(DeleteDirectoryRecursive((dir / "missing").c_str()), 0);
    EXPECT_EQ(DeleteDirectoryRecursive(file.c_str()), 0);
    EXPECT_TRUE(fs::exists(file));
}

TEST(Folders, RenameFileReportsZeroOnSuccess)
{
    TempDir dir;
    fs::path from = dir.WriteFile("from.txt", "data");
    fs::path to = dir / "to.txt";
    EXPECT_EQ(RenameFileUtf8(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(to), "data");
    // The first rename took the source away, so repeating it must fail.
    EXPECT_NE(RenameFileUtf8(from.c_str(), to.c_str()), 0);
    EXPECT_NE(RenameFileUtf8(nullptr, to.c_str()), 0);
}

TEST(Folders, CurrentAndExecutablePaths)
{
    EXPECT_EQ(GetCurrentDirectoryUtf8(), fs::current_path().string());
    EXPECT_EQ(GetExecutablePath(), fs::canonical("/proc/self/exe").string());
    // Tied to the name of the test program: renaming the program breaks this check.
    EXPECT_EQ(fs::path(GetExecutablePath()).filename(), "test_core");
}

// Starts each test with the five variables unset and restores them afterwards, so that the outcome
// does not depend on the caller's environment.
class TempDirectoryTest : public ::testing::Test
{
protected:
    static constexpr const char* kNames[] = {"TMPDIR", "TEMP", "temp", "TMP", "tmp"};

    void SetUp() override
    {
        for (const char* name : kNames)
        {
            m_saved.push_back(GetEnvironmentVariableUtf8(name));
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < m_saved.size(); ++i)
        {
            if (m_saved[i])
                setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        // Must come after the variables are restored: it chooses the folder again from the real
        // environment, so later tests do not get a path set here.
        TempDirectory_Init();
    }

    // Entry i belongs to kNames[i]. An empty optional means the variable was unset, which differs
    // from set to empty text.
    std::vector<std::optional<std::string>> m_saved;
};

// Each step sets a name of higher rank while the lower ones stay set, so only the order of the
// names can explain the new result. With none set, "/tmp" is taken.
TEST_F(TempDirectoryTest, TakesTheFirstVariableThatIsSet)
{
    EXPECT_EQ(TempDirectory_Init(), "/tmp");
    EXPECT_EQ(TempDirectory_Get(), "/tmp");

    setenv("tmp", "/from/tmp", 1);
    EXPECT_EQ(TempDirectory_Init(), "/from/tmp");
    setenv("TEMP", "/from/TEMP/", 1);
    EXPECT_EQ(TempDirectory_Init(), "/from/TEMP/") << "no separator is added or removed";
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(TempDirectory_Init(), "/from/TEMP/") << "an empty variable counts as unset";
    setenv("TMPDIR", "/from/TMPDIR", 1);
    EXPECT_EQ(TempDirectory_Init(), "/from/TMPDIR");
    EXPECT_EQ(TempDirectory_Get(), "/from/TMPDIR");
}
