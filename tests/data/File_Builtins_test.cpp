// The file built-ins' tables and messages, in process; the files themselves are exercised end to
// end by File_Builtins_Run_test.
#include "vm/Builtin_Call.h"
#include "vm/Console_Capture.h"

#include "data/File_Tables.h"
#include "data/File_Text.h"
#include "data/Save_Area.h"
#include "support/TempDir.h"
#include "data/Function_File.h"

#include <filesystem>
#include <string>

namespace {

// Fixture that gives each test a fresh folder as both the current folder and the parent of the
// save area, and a console whose text can be read back. The console pointer, the environment
// variable, the project name and the current folder are process-wide, so SetUp changes them and
// TearDown puts them back or clears them.
class FileBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_File_Init();
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        setenv("XDG_DATA_HOME", (m_dir.Path() / "data").c_str(), 1);
        // What the save area remembered from an earlier test is dropped once XDG_DATA_HOME points
        // into this test's folder. With project name "F", files are then written under data/F.
        SaveArea_Forget();
        SaveArea_SetProjectName("F");
        m_saved = g_pDebugConsole;
        g_pDebugConsole = &m_console;
    }
    void TearDown() override
    {
        // Open text files are held outside the fixture and would keep their numbers in the next
        // test; the limit test ends with 30 of them open.
        FileText_CloseAll();
        g_pDebugConsole = m_saved;
        SaveArea_SetProjectName("");
        SaveArea_Forget();
        unsetenv("XDG_DATA_HOME");
        // Members are destroyed after TearDown, so the process leaves m_dir before m_dir itself
        // goes.
        std::filesystem::current_path(m_oldCwd);
        BuiltinTest::TearDown();
        // The base TearDown has cleared the table this name pointed into, so the pointer must not
        // outlive it.
        g_CurrentBuiltinName = nullptr;
    }
    static double FromString(const char* text)
    {
        Held t(Text(text));
        return Num("file_text_open_from_string", {t});
    }
    static double OpenBin(const std::string& name, int mode)
    {
        Held t(Text(name.c_str()));
        return Num("file_bin_open", {t, Number(mode)});
    }

    TempDir m_dir;
    std::filesystem::path m_oldCwd;
    CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

} // namespace

// Runs each built-in with nothing open and compares the whole message. The numbers cover both
// sides of the range 1 to 31 (-1, 0 and 32) as well as closed numbers inside it (3 and 5).
TEST_F(FileBuiltins, MisuseRaisesItsMessage)
{
    // Held for the whole test because the rows below use its bare value x.v.
    Held x(Text("x"));
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"file_text_close", {Number(0)}, "Trying to close text file that has not been opened."},
        {"file_text_close", {Number(32)}, "Trying to close text file that has not been opened."},
        {"file_text_readln", {Number(5)}, "File is not opened for reading."},
        {"file_text_eof", {Number(-1)}, "File is not opened for reading."},
        {"file_text_write_string", {Number(5), x.v}, "File not opened for writing."},
        {"file_text_writeln", {Number(5)}, "File not opened for writing."},
        {"file_bin_close", {Number(3)}, "Trying to close unopened file."},
        {"file_bin_rewrite", {Number(3)}, "Trying to rewrite unopened file."},
        {"file_bin_position", {Number(3)}, "File is not opened."},
        {"file_bin_write_byte", {Number(0), Number(1)}, "File is not opened."},
        {"ini_read_string", {x.v, x.v, x.v}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {x.v}, "Trying to read from undefined INI file"},
        {"ini_write_real", {x.v, x.v, Number(1)}, "Trying to write to undefined INI file"},
        {"ini_key_delete", {x.v, x.v}, "Trying to change undefined INI file"},
        {"load_csv", {Number(1)}, "load_csv - parameter should be a filename"},
    };
    for (const Case& c : cases) {
        Call call;
        for (const RValue& v : c.args) {
            RValue copy = v;
            RValue_Copy(&copy, &v);
            call.args.push_back(copy);
        }
        Run(call, c.name);
        EXPECT_EQ(call.error, c.message) << c.name;
    }
    // A closed number inside the range closes quietly; ini_close with nothing open answers "".
    EXPECT_EQ(Error("file_text_close", {Number(7)}), "");
    EXPECT_EQ(Str("ini_close", {}), "");
}

TEST_F(FileBuiltins, ThirtyOneFilesOfEachKindAndTheLowestFreeNumber)
{
    // Numbering starts at 1, so the i-th open must answer i. ASSERT stops at the first mismatch,
    // since the later steps count on a full table.
    for (int i = 1; i <= 31; ++i)
        ASSERT_EQ(FromString("line"), i);
    Held x(Text("x"));
    EXPECT_EQ(Error("file_text_open_from_string", {x}), "Cannot open another file (maximum exceeded).");
    // Closing 5 leaves one gap among 31 files, so the next open has to answer 5, and reading
    // "again" shows that the old text is gone.
    Act("file_text_close", {Number(5)});
    EXPECT_EQ(FromString("again"), 5);
    EXPECT_EQ(Str("file_text_read_string", {Number(5)}), "again");

    // Binary files are numbered apart from text files: they start at 1 again although 31 text
    // files are still open.
    for (int i = 1; i <= 31; ++i)
        ASSERT_EQ(OpenBin("b" + std::to_string(i) + ".dat", 1), i);
    Held more(Text("more.dat"));
    EXPECT_EQ(Error("file_bin_open", {more, Number(1)}), "Cannot open another file (maximum exceeded).");
    Act("file_bin_close", {Number(5)});
    // The bare name given to OpenBin ends up in the save area, not in the current folder.
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "data/F/b5.dat"));
    EXPECT_EQ(OpenBin("b5.dat", 1), 5);
    // A file open for writing only gives no bytes.
    EXPECT_EQ(Error("file_bin_read_byte", {Number(5)}), "Error reading byte.");

    // Frees a number first, so that the next open is turned down for its argument's type and not
    // for the maximum.
    Act("file_text_close", {Number(5)});
    Call wrongType;
    Invoke(wrongType, "file_text_open_from_string", {Number(3)});
    EXPECT_EQ(m_console.text, "ERROR!!! :: wrong type for filename\n");
}
