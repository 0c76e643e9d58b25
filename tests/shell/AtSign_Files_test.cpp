// Files of the current folder whose names hold at signs are moved into folders at start.
#include "shell/AtSign_Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class InFolder
{
public:
    explicit InFolder(const fs::path& path) : m_previous(fs::current_path()) { fs::current_path(path); }
    ~InFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

} // namespace

TEST(AtSignFiles, MovesPlainFilesAndLeavesTheRest)
{
    TempDir dir;
    dir.WriteFile("sub@file.txt", "one");
    dir.WriteFile("a@b@c.txt", "two");
    dir.WriteFile(".hidden@file", "hidden");
    dir.WriteFile("readonly@file", "ro");
    chmod((dir / "readonly@file").c_str(), 0444);
    dir.WriteFile("plain.txt", "plain");
    dir.WriteFile("..@escape", "up");
    dir.WriteFile("x@..@..@escape", "up");
    fs::create_directory(dir / "folder@name");
    dir.WriteFile("taken@target", "new");
    dir.WriteFile("taken/target", "old");

    int moved;
    {
        InFolder in(dir.Path());
        moved = MoveAtSignFiles();
    }

    EXPECT_EQ(moved, 2);
    EXPECT_EQ(ReadWholeFile(dir / "sub/file.txt"), "one");
    EXPECT_EQ(ReadWholeFile(dir / "a/b/c.txt"), "two");
    EXPECT_FALSE(fs::exists(dir / "sub@file.txt"));
    EXPECT_TRUE(fs::exists(dir / "readonly@file"));
    EXPECT_TRUE(fs::exists(dir / ".hidden@file"));
    EXPECT_TRUE(fs::exists(dir / "plain.txt"));
    EXPECT_TRUE(fs::exists(dir / "..@escape"));
    EXPECT_TRUE(fs::exists(dir / "x@..@..@escape"));
    EXPECT_TRUE(fs::is_directory(dir / "folder@name"));
    // An existing file at the target is never replaced.
    EXPECT_EQ(ReadWholeFile(dir / "taken/target"), "old");
    EXPECT_TRUE(fs::exists(dir / "taken@target"));
}

// The names were made where letter case does not matter: a folder that exists in another case
// takes the file, and a folder that matches nothing is made as the name spells it.
TEST(AtSignFiles, FoldersInAnotherCaseTakeTheFiles)
{
    TempDir dir;
    dir.WriteFile("Sprites/old.png", "old");
    dir.WriteFile("SPRITES@Hero@walk.png", "walk");
    dir.WriteFile("sprites@new.png", "new");

    int moved;
    {
        InFolder in(dir.Path());
        moved = MoveAtSignFiles();
    }

    EXPECT_EQ(moved, 2);
    EXPECT_EQ(ReadWholeFile(dir / "Sprites/Hero/walk.png"), "walk");
    EXPECT_EQ(ReadWholeFile(dir / "Sprites/new.png"), "new");
    EXPECT_FALSE(fs::exists(dir / "SPRITES"));
    EXPECT_FALSE(fs::exists(dir / "sprites"));
}
