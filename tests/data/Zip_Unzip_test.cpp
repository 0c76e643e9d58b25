// zip_unzip over archives made by an independent zip writer (kept here as bytes): folders and
// files land under the folder given, and names that would leave it land nowhere.
#include "vm/Builtin_Call.h"
#include "vm/Console_Capture.h"

#include "data/Save_Area.h"
#include "support/TempDir.h"
#include "data/Function_File.h"

#include <filesystem>
#include <string>

namespace {

// The folder entry counts in the result of zip_unzip just as the two files do.
const uint8_t kFolderAndTwoFiles[] = {
    80, 75, 3, 4, 20, 0, 0, 0, 0, 0, 0, 0, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 5, 0, 0, 0, 112, 97, 99, 107, 47, 80, 75, 3, 4, 20, 0, 0, 0, 8, 0, 137, 24, 141,
    93, 106, 57, 224, 208, 7, 0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0, 112, 97, 99, 107, 47, 97, 46,
    116, 120, 116, 75, 204, 41, 200, 72, 4, 0, 80, 75, 3, 4, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93,
    240, 70, 196, 8, 10, 0, 0, 0, 100, 0, 0, 0, 14, 0, 0, 0, 112, 97, 99, 107, 47, 115, 117, 98,
    47, 98, 46, 116, 120, 116, 75, 74, 45, 73, 84, 72, 162, 45, 1, 0, 80, 75, 1, 2, 20, 3, 20, 0,
    0, 0, 0, 0, 0, 0, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 0, 0, 0, 0, 112, 97, 99, 107, 47, 80, 75, 1, 2, 20,
    3, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 106, 57, 224, 208, 7, 0, 0, 0, 5, 0, 0, 0, 10,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 35, 0, 0, 0, 112, 97, 99, 107, 47, 97, 46,
    116, 120, 116, 80, 75, 1, 2, 20, 3, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 240, 70, 196, 8, 10,
    0, 0, 0, 100, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 82, 0, 0,
    0, 112, 97, 99, 107, 47, 115, 117, 98, 47, 98, 46, 116, 120, 116, 80, 75, 5, 6, 0, 0, 0, 0, 3,
    0, 3, 0, 167, 0, 0, 0, 136, 0, 0, 0, 0, 0,
};
// Names that try to leave the target folder, together with one ordinary file, ok.txt, which must
// still be extracted.
const uint8_t kEscapingNames[] = {
    80, 75, 3, 4, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 183, 239, 220, 131, 3, 0, 0, 0, 1, 0,
    0, 0, 4, 0, 0, 0, 46, 46, 47, 120, 51, 4, 0, 80, 75, 3, 4, 20, 0, 0, 0, 8, 0, 137,
    24, 141, 93, 13, 190, 213, 26, 3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 46, 46, 92, 120, 51,
    2, 0, 80, 75, 3, 4, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 155, 142, 210, 109, 3, 0, 0, 0,
    1, 0, 0, 0, 2, 0, 0, 0, 47, 120, 51, 6, 0, 80, 75, 3, 4, 20, 0, 0, 0, 8, 0, 137,
    24, 141, 93, 174, 43, 177, 132, 3, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 97, 47, 46, 46, 47,
    46, 46, 47, 121, 51, 5, 0, 80, 75, 3, 4, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 56, 27, 182,
    243, 3, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 111, 107, 46, 116, 120, 116, 51, 1, 0, 80, 75,
    1, 2, 20, 3, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 183, 239, 220, 131, 3, 0, 0, 0, 1, 0,
    0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 0, 0, 0, 0, 46, 46, 47, 120,
    80, 75, 1, 2, 20, 3, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 13, 190, 213, 26, 3, 0, 0, 0,
    1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 37, 0, 0, 0, 46, 46,
    92, 120, 80, 75, 1, 2, 20, 3, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 155, 142, 210, 109, 3, 0,
    0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 74, 0, 0, 0,
    47, 120, 80, 75, 1, 2, 20, 3, 20, 0, 0, 0, 8, 0, 137, 24, 141, 93, 174, 43, 177, 132, 3, 0,
    0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 1, 109, 0, 0, 0,
    97, 47, 46, 46, 47, 46, 46, 47, 121, 80, 75, 1, 2, 20, 3, 20, 0, 0, 0, 8, 0, 137, 24, 141,
    93, 56, 27, 182, 243, 3, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 128, 1, 151, 0, 0, 0, 111, 107, 46, 116, 120, 116, 80, 75, 5, 6, 0, 0, 0, 0, 5, 0, 5,
    0, 255, 0, 0, 0, 190, 0, 0, 0, 0, 0,
};

// Runs zip_unzip with the current folder and the save area both inside a temporary folder, and
// with console output captured. All of these are process-wide settings, so TearDown has to undo
// them for the tests that follow.
class ZipUnzip : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_File_Init();
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        // The last argument replaces a value already in the environment; otherwise the archives
        // would be unpacked into the user's own data folder.
        setenv("XDG_DATA_HOME", (m_dir.Path() / "data").c_str(), 1);
        // Follows the change of XDG_DATA_HOME and precedes the project name, so the save area is
        // worked out from the new folder and not from one remembered earlier.
        SaveArea_Forget();
        SaveArea_SetProjectName("Z");
        m_saved = g_pDebugConsole;
        g_pDebugConsole = &m_console;
    }
    void TearDown() override
    {
        // m_console dies with the fixture, so the global pointer must be put back before that.
        g_pDebugConsole = m_saved;
        SaveArea_SetProjectName("");
        SaveArea_Forget();
        unsetenv("XDG_DATA_HOME");
        // Leaves the temporary folder while it still exists, as m_dir is destroyed only after
        // TearDown.
        std::filesystem::current_path(m_oldCwd);
        BuiltinTest::TearDown();
        g_CurrentBuiltinName = nullptr;
    }
    // Held keeps both text arguments alive across the call. The result is the number of entries,
    // or 0 when the archive cannot be opened.
    double Unzip(const char* archive, const char* folder)
    {
        Held a(Text(archive)), f(Text(folder));
        return Num("zip_unzip", {a, f});
    }
    // Has to agree with SetUp: data is the XDG_DATA_HOME folder and Z the project name.
    std::filesystem::path Save() const { return m_dir.Path() / "data/Z"; }

    TempDir m_dir;
    std::filesystem::path m_oldCwd;
    CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

} // namespace

TEST_F(ZipUnzip, AFolderAndTwoFilesGiveThree)
{
    // The archive is placed in the save area and then named relatively, so this also shows that
    // both the archive and the output folder are looked up there.
    m_dir.WriteFile("data/Z/a.zip", std::string(std::begin(kFolderAndTwoFiles), std::end(kFolderAndTwoFiles)));
    EXPECT_EQ(Unzip("a.zip", "out"), 3);
    EXPECT_EQ(ReadWholeFile(Save() / "out/pack/a.txt"), "alpha");
    std::string beta;
    // Twenty times five characters make 100, and the space at the end is part of the file.
    for (int i = 0; i < 20; ++i)
        beta += "beta ";
    EXPECT_EQ(ReadWholeFile(Save() / "out/pack/sub/b.txt"), beta);

    EXPECT_EQ(Unzip("missing.zip", "out"), 0);
    // Two searches, because the text between them depends on how the path is printed.
    EXPECT_NE(m_console.text.find("Unable to open "), std::string::npos);
    EXPECT_NE(m_console.text.find("missing.zip for decompression\n"), std::string::npos);
}

TEST_F(ZipUnzip, NamesThatLeaveTheFolderLandNowhere)
{
    m_dir.WriteFile("data/Z/bad.zip", std::string(std::begin(kEscapingNames), std::end(kEscapingNames)));
    // The count covers all five entries, refused ones too, so it does not tell how many files were
    // written.
    EXPECT_EQ(Unzip("bad.zip", "out/inner"), 5);
    EXPECT_EQ(ReadWholeFile(Save() / "out/inner/ok.txt"), "4");
    // Walks the whole temporary folder, not just out/inner, because a name climbing a level or two
    // would land in out or in the save area itself.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
        std::string name = entry.path().filename().string();
        // A backslash is an ordinary character in a Linux file name, so a file literally called
        // ..\x has to be ruled out as well.
        EXPECT_TRUE(name != "x" && name != "y" && name != "..\\x") << entry.path();
    }
    // An absolute name would land at the root, which the walk above does not reach.
    EXPECT_FALSE(std::filesystem::exists("/x"));
}
