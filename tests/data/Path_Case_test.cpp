// Games are made where letter case does not matter: a name in another case finds the file or folder
// that exists, and only what matches nothing is made, spelt as the game spelt it.
#include "File_Fixture.h"

#include "core/Folders.h"
#include "data/Ascii_Case.h"
#include "data/Path_Case.h"
#include "data/System_Services.h"

#include <algorithm>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

class PathCase : public FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        m_root.WriteFile("game/Data/Levels/One.txt", "1");
        m_root.WriteFile("game/Two.txt", "T");
        m_root.WriteFile("game/two.txt", "t");
        m_root.WriteFile("game/\xC3\x89t\xC3\xA9.txt", "e"); // "Été.txt"
        m_root.WriteFile("data/P/Saves/Slot1.sav", "s");
        m_root.WriteFile("Outside/Thing.txt", "o");
    }

    std::string Game(const std::string& rest) const { return m_game + "/" + rest; }
    std::string Root(const std::string& rest) const { return (m_root / rest).string(); }
};

TEST_F(PathCase, ResolvedPathsFindWhatExistsInAnotherCase)
{
    enum Resolver { Read, Write };
    struct Case {
        Resolver resolver;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {Read, "Data/Levels/One.txt", Game("Data/Levels/One.txt")},
        {Read, "data/levels/one.txt", Game("Data/Levels/One.txt")},
        {Read, "DATA\\LeVeLs\\ONE.TXT", Game("Data/Levels/One.txt")},
        {Read, Game("data/levels/one.txt"), Game("Data/Levels/One.txt")},
        // What matches nothing keeps the game's spelling, and so does everything below it.
        {Read, "data/levels/Two.txt", Game("Data/Levels/Two.txt")},
        {Read, "data/Nowhere/one.txt", Game("Data/Nowhere/one.txt")},
        // Two entries that differ only in case: the exact one, else the first in name order.
        {Read, "two.txt", Game("two.txt")},
        {Read, "Two.txt", Game("Two.txt")},
        {Read, "TWO.TXT", Game("Two.txt")},
        // Only ASCII letters fold.
        {Read, "\xC3\x89T\xC3\x89.TXT", Game("\xC3\x89T\xC3\x89.TXT")},
        {Read, "\xC3\x89t\xC3\xA9.TXT", Game("\xC3\x89t\xC3\xA9.txt")},
        // In the save area, by a relative name and by its full path.
        {Write, "saves/SLOT1.SAV", Save("Saves/Slot1.sav")},
        {Write, Save("SAVES/slot1.sav"), Save("Saves/Slot1.sav")},
        {Write, "SAVES/New/file.txt", Save("Saves/New/file.txt")},
        // The game's folder spelt in another case is still the game's folder.
        {Write, Upper(Game("saves/slot1.sav")), Save("Saves/Slot1.sav")},
        // Outside the game's places, with the sandbox off.
        {Read, FoldAsciiCase(Root("Outside/Thing.txt")), Root("Outside/Thing.txt")},
        {Write, FoldAsciiCase(Root("Outside/New.txt")), Root("Outside/new.txt")},
    };
    g_SandboxOff = 1;
    for (const Case& c : cases) {
        const std::string resolved = c.resolver == Read ? ResolveReadPath(c.name) : ResolveSavePath(c.name);
        EXPECT_EQ(resolved, c.expected) << c.name;
    }
}

// Here a folder may hold a file and a folder whose names differ only in case, which the game's own
// system cannot: each name is taken as the entry of the kind its use needs, whichever sorts first.
// Spelt exactly as one entry, it is still the other when that one is of the kind needed.
TEST_F(PathCase, ANameIsTakenAsTheEntryOfTheKindItsUseNeeds)
{
    for (const std::string& place : {std::string("game/"), std::string("data/P/")}) {
        m_root.WriteFile(place + "Save.Txt", "old");
        fs::create_directories(Root(place + "SAVE.TXT"));
        m_root.WriteFile(place + "SAVES", "file");
        m_root.WriteFile(place + "Saves/Old.txt", "o");
    }
    fs::create_directories(Root("game/Linked"));
    fs::create_directory_symlink(Root("game/Linked"), Root("game/LINK"));
    m_root.WriteFile("game/link", "file");
    enum Resolver { Read, Write };
    struct Case {
        Resolver resolver;
        EntryKind kind;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {Read, EntryKind::File, "save.txt", Game("Save.Txt")},
        {Write, EntryKind::File, "save.txt", Save("Save.Txt")},
        {Write, EntryKind::File, "SAVE.TXT", Save("Save.Txt")},
        {Read, EntryKind::Folder, "save.txt", Game("SAVE.TXT")},
        {Write, EntryKind::Folder, "Save.Txt", Save("SAVE.TXT")},
        // Every component before the last is gone through, so it is a folder.
        {Read, EntryKind::File, "saves/old.txt", Game("Saves/Old.txt")},
        {Write, EntryKind::File, "saves/slot.txt", Save("Saves/slot.txt")},
        {Write, EntryKind::File, "SAVES/New/slot.txt", Save("Saves/New/slot.txt")},
        {Read, EntryKind::Folder, "saves", Game("Saves")},
        {Write, EntryKind::Folder, "saves", Save("Saves")},
        {Write, EntryKind::File, "saves", Save("SAVES")},
        // A link to a folder is a folder.
        {Read, EntryKind::Folder, "Link", Game("LINK")},
        {Read, EntryKind::File, "Link", Game("link")},
        // With no entry of the kind needed, the one there is taken, as the game's system would.
        {Write, EntryKind::Folder, "saves/OLD.TXT", Save("Saves/Old.txt")},
        // A use that takes either kind takes the entry spelt as written, else the one a file's use would.
        {Read, EntryKind::Either, "Saves", Game("Saves")},
        {Write, EntryKind::Either, "Saves", Save("Saves")},
        {Write, EntryKind::Either, "saves", Save("SAVES")},
        {Read, EntryKind::Either, "SAVE.TXT", Game("SAVE.TXT")},
        {Read, EntryKind::Either, "save.txt", Game("Save.Txt")},
    };
    const char* const kindNames[] = {" as a file", " as a folder", " as either"};
    for (const Case& c : cases) {
        const std::string resolved =
            c.resolver == Read ? ResolveReadPath(c.name, c.kind) : ResolveSavePath(c.name, c.kind);
        EXPECT_EQ(resolved, c.expected) << c.name << kindNames[int(c.kind)];
    }

    EXPECT_TRUE(SaveFileExists("save.txt"));
    EXPECT_TRUE(ReadFileExists("save.txt"));
    EXPECT_TRUE(WriteFileUtf8("save.txt", "new", 3));
    EXPECT_EQ(ReadWholeFile(Save("Save.Txt")), "new");
    EXPECT_TRUE(WriteFileUtf8("saves/slot.txt", "s", 1));
    EXPECT_EQ(ReadWholeFile(Save("Saves/slot.txt")), "s");
    EXPECT_TRUE(fs::is_directory(Save("SAVE.TXT")));
    EXPECT_EQ(ReadWholeFile(Save("SAVES")), "file");
}

// file_attributes takes either kind of entry: with a folder "Saves" and a file "saves", each spelt
// as written is itself, and another spelling is the file. One alone answers to every spelling. The
// save area is asked first, the game's folder when the save area has neither.
TEST_F(PathCase, AttributesAreThoseOfTheEntrySpeltAsWrittenWhateverItsKind)
{
    constexpr uint32_t kFolder = 16, kFile = 32;
    struct Case {
        std::string place;
        bool folder;
        bool file;
        const char* name;
        uint32_t bits;
    };
    const Case cases[] = {
        {"data/P/", true, true, "Saves", kFolder},  {"data/P/", true, true, "saves", kFile},
        {"data/P/", true, true, "SAVES", kFile},    {"data/P/", true, false, "Saves", kFolder},
        {"data/P/", true, false, "saves", kFolder}, {"data/P/", true, false, "SAVES", kFolder},
        {"data/P/", false, true, "Saves", kFile},   {"data/P/", false, true, "saves", kFile},
        {"data/P/", false, true, "SAVES", kFile},   {"game/", true, true, "Saves", kFolder},
        {"game/", true, true, "saves", kFile},      {"game/", true, true, "SAVES", kFile},
    };
    for (const Case& c : cases) {
        for (const char* place : {"data/P/", "game/"}) {
            fs::remove_all(Root(std::string(place) + "Saves"));
            fs::remove(Root(std::string(place) + "saves"));
        }
        if (c.folder)
            fs::create_directories(Root(c.place + "Saves"));
        if (c.file)
            m_root.WriteFile(c.place + "saves", "f");
        EXPECT_EQ(GetFileAttributesSaveOrRead(c.name), c.bits)
            << c.place << c.name << (c.folder ? " beside a folder" : "") << (c.file ? " beside a file" : "");
    }
}

// The save area is the runner's own folder, spelt as the runner makes it: one that exists in
// another case belongs to something else.
TEST_F(PathCase, TheSaveAreaItselfIsNotMatched)
{
    m_root.WriteFile("data/p/x.txt", "other");
    EXPECT_EQ(ResolveSavePath("x.txt"), Save("x.txt"));
    EXPECT_TRUE(WriteFileUtf8("x.txt", "mine", 4));
    EXPECT_EQ(ReadWholeFile(Save("x.txt")), "mine");
    EXPECT_EQ(ReadWholeFile(m_root / "data/p/x.txt"), "other");
}

TEST_F(PathCase, OnlyFoldersThatMatchNothingAreMade)
{
    ASSERT_TRUE(WriteFileUtf8("saves/NEW/deep.txt", "d", 1));
    EXPECT_EQ(ReadWholeFile(Save("Saves/NEW/deep.txt")), "d");
    std::string made = ResolveSavePath("SAVES/Made/");
    EXPECT_TRUE(CreateDirectoryRecursive(made.data()));
    CreateDirectoryForFile(ResolveSavePath("SAVES/new/Other/f.txt").c_str());
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Save("")))
        names.push_back(entry.path().string().substr(Save("").size()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Saves", "Saves/Made", "Saves/NEW", "Saves/NEW/Other",
                                               "Saves/NEW/deep.txt", "Saves/Slot1.sav"}));
}

// The allow lists admit the path that is opened. A path an exact entry names is the file the player
// picked, used as written; below a prefix entry only what follows its last '/' is matched.
TEST_F(PathCase, AllowEntriesAdmitThePathThatIsOpened)
{
    m_root.WriteFile("picks/Notes/todo.txt", "list");
    m_root.WriteFile("ext/Saves/Slot.sav", "s");
    m_root.WriteFile("ABC/x.txt", "x");
    m_root.WriteFile("abd/y.txt", "y");
    for (PathListNode** list : {&g_AllowedReadPaths, &g_AllowedWritePaths}) {
        PathList_Push(list, Root("picks/notes/todo.txt").c_str(), 0);
        PathList_Push(list, Root("ext/").c_str(), 1);
        PathList_Push(list, Root("ab").c_str(), 1);
    }
    const std::pair<std::string, std::string> cases[] = {
        {Root("picks/notes/todo.txt"), Root("picks/notes/todo.txt")},
        {Root("ext/saves/SLOT.SAV"), Root("ext/Saves/Slot.sav")},
        {Root("EXT/Saves/Slot.sav"), ""},
        {Root("abd/Y.TXT"), Root("abd/y.txt")},
        // "abc" is "ABC" in the folder, which the entry "ab" does not admit.
        {Root("abc/x.txt"), ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ResolveReadPath(name), expected) << name;
        EXPECT_EQ(ResolveSavePath(name), expected) << name;
    }
}

TEST_F(PathCase, FindMasksIgnoreCase)
{
    std::vector<std::string> names;
    FindFiles(&names, ResolveSavePath("SAVES/*.SAV").c_str(), ResolveReadPath("data/LEVELS/o*").c_str(), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One.txt", "Slot1.sav"}));
}

// A relative path is matched from the current folder, as the start-up's moves name their targets.
TEST_F(PathCase, RelativePathsStartAtTheCurrentFolder)
{
    EXPECT_EQ(MatchPathCase("data/LEVELS/one.TXT"), "Data/Levels/One.txt");
    EXPECT_EQ(MatchPathCase("./DATA/x/y"), "./Data/x/y");
    EXPECT_EQ(MatchPathCase(""), "");
}

} // namespace
