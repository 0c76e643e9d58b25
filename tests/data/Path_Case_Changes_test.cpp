// Names in another letter case while another program (a sync client, a player) changes the case
// of the files in the save area: a look-up whose chosen entry goes before it is used finds the
// entry left, and a write whose file is renamed while it is written replaces the file under its
// new name.
#include "vm/Builtin_Call.h"

#include "data/File_Fixture.h"
#include "data/File_Text.h"
#include "data/Function_File.h"
#include "platform/folders/Platform_Folders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What another program does to a folder right after the runner's first listing of it.
struct ChangeAfterListing
{
    std::string folder; // without a trailing '/'
    std::function<void()> change;
};
ChangeAfterListing s_changeAfterListing;

void ChangeOnceListed(const char* path)
{
    std::string listed = path;
    while (listed.size() > 1 && listed.back() == '/')
        listed.pop_back();
    if (!s_changeAfterListing.change || listed != s_changeAfterListing.folder)
        return;
    const std::function<void()> change = std::move(s_changeAfterListing.change);
    s_changeAfterListing.change = nullptr;
    change();
}

// The file renamed by another program at the first flush of a write, before the write's rename.
std::string s_renamedAtFlush;
std::string s_renamedAtFlushTo;

int RenameAtFirstFlush(int)
{
    if (!s_renamedAtFlush.empty())
        fs::rename(s_renamedAtFlush, s_renamedAtFlushTo);
    s_renamedAtFlush.clear();
    return 0;
}

std::vector<std::string> NamesInFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ChangedNames : public BuiltinTest, protected GameFolders {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        GameFolders::SetUp();
        Function_File_Init();
        g_pFolderListed = ChangeOnceListed;
        m_keptFlush = g_pFileSync;
        g_pFileSync = RenameAtFirstFlush;
    }

    void TearDown() override
    {
        g_pFolderListed = nullptr;
        g_pFileSync = m_keptFlush;
        s_changeAfterListing = {};
        s_renamedAtFlush.clear();
        FileText_CloseAll();
        GameFolders::TearDown();
        BuiltinTest::TearDown();
    }

    int (*m_keptFlush)(int) = nullptr;
};

} // namespace

// The folder holds "TW.TXT", and "tw.txt" beside it or not; right after the runner lists it,
// another program deletes "TW.TXT" (the entry the listing gives first) or renames it to "tw.txt".
// A file of the name was there all along: each built-in finds it at its first call.
TEST_F(ChangedNames, AnEntryGoneAfterTheListingIsFoundUnderTheEntryLeft)
{
    enum Change { DeleteTwin, RenameToLower };
    enum Use { Exists, Delete, Read };
    int row = 0;
    for (const Change change : {DeleteTwin, RenameToLower}) {
        for (const Use use : {Exists, Delete, Read}) {
            const std::string relative = "m" + std::to_string(row++);
            SCOPED_TRACE(relative + (change == DeleteTwin ? " twin deleted" : " renamed to lower case"));
            const std::string folder = Save(relative);
            fs::create_directories(folder);
            std::ofstream(folder + "/TW.TXT") << "upper";
            if (change == DeleteTwin) {
                std::ofstream(folder + "/tw.txt") << "lower";
                s_changeAfterListing = {folder, [folder] { fs::remove(folder + "/TW.TXT"); }};
            } else {
                s_changeAfterListing = {folder, [folder] { fs::rename(folder + "/TW.TXT", folder + "/tw.txt"); }};
            }
            Held name(Text((relative + "/Tw.Txt").c_str()));
            switch (use) {
            case Exists:
                EXPECT_EQ(Num("file_exists", {name}), 1);
                break;
            case Delete:
                EXPECT_EQ(Num("file_delete", {name}), 1);
                EXPECT_EQ(NamesInFolder(folder), std::vector<std::string>{});
                break;
            case Read: {
                const double file = Num("file_text_open_read", {name});
                EXPECT_GE(file, 0);
                if (file < 0)
                    break;
                EXPECT_EQ(Str("file_text_read_string", {Number(file)}), change == DeleteTwin ? "lower" : "upper");
                Act("file_text_close", {Number(file)});
                break;
            }
            }
            EXPECT_FALSE(s_changeAfterListing.change) << "the folder was not listed";
        }
    }
}

// The save "save.txt" is written as "Save.txt"; while the new bytes are flushed, another program
// renames the old file to "SAVE.TXT". The write replaces that file: one file is left, holding the
// new bytes.
TEST_F(ChangedNames, AFileRenamedWhileItIsWrittenIsReplacedUnderItsNewName)
{
    enum Write { TextFile, Copy };
    m_root.WriteFile("game/source.txt", "new");
    int row = 0;
    for (const Write write : {TextFile, Copy}) {
        const std::string relative = "w" + std::to_string(row++);
        SCOPED_TRACE(relative + (write == TextFile ? " text file" : " copy"));
        const std::string folder = Save(relative);
        fs::create_directories(folder);
        std::ofstream(folder + "/save.txt") << "old";
        s_renamedAtFlush = folder + "/save.txt";
        s_renamedAtFlushTo = folder + "/SAVE.TXT";
        Held name(Text((relative + "/Save.txt").c_str()));
        if (write == TextFile) {
            const double file = Num("file_text_open_write", {name});
            EXPECT_GE(file, 0);
            Held text(Text("new"));
            Act("file_text_write_string", {Number(file), text});
            Act("file_text_close", {Number(file)});
        } else {
            Held source(Text("source.txt"));
            EXPECT_EQ(Num("file_copy", {source, name}), 0);
        }
        EXPECT_TRUE(s_renamedAtFlush.empty()) << "nothing was flushed";
        EXPECT_EQ(NamesInFolder(folder), std::vector<std::string>{"SAVE.TXT"});
        EXPECT_EQ(ReadWholeFile(folder + "/SAVE.TXT"), "new");
    }
}
