// The real runner plays a game that works with text, binary and INI files, names, folders and a
// CSV file, under a German locale: every number it writes or reads keeps the C forms.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One argument of a call in the game's code: a string, a number or a global variable.
struct Arg
{
    // Assembly lines that leave the argument on the stack as a variable, the type the calls take.
    std::string push;
};

// The text goes between the quotes as it is, so a backslash has to be doubled once for C++ and
// once more for the assembler.
Arg S(const std::string& text)
{
    return {"    push.s \"" + text + "\"\n    conv.s.v\n"};
}

// std::to_string writes six decimals, so 0.5 becomes "0.500000", and it follows this process's
// locale. That has to be "C" here, or the assembly would get a decimal comma.
Arg N(double number)
{
    return {"    push.d " + std::to_string(number) + "\n    conv.d.v\n"};
}

// A global already holds a variable, so no conversion follows the push.
Arg G(const std::string& name)
{
    return {"    push.v global." + name + "\n"};
}

// Calls a built-in, the last argument pushed first, leaving its result on the stack.
std::string FileCall(const std::string& name, std::initializer_list<Arg> args)
{
    std::string code;
    std::vector<Arg> list(args);
    // Walks the list backwards, so the first argument ends on top of the stack.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        code += it->push;
    return code + "    call.i " + name + ", " + std::to_string(list.size()) + "\n";
}

// Shows the result as a debug message, which the tests find in the runner's error output. The popz
// drops what show_debug_message itself returns, so the stack is level again.
std::string Echo(const std::string& name, std::initializer_list<Arg> args)
{
    return FileCall(name, args) + "    call.i show_debug_message, 1\n    popz.v\n";
}

// Calls for the effect alone and drops the result.
std::string Do(const std::string& name, std::initializer_list<Arg> args)
{
    return FileCall(name, args) + "    popz.v\n";
}

// Stores the result, such as a file handle, in a global that later calls read through G().
std::string Keep(const std::string& global, const std::string& name, std::initializer_list<Arg> args)
{
    return FileCall(name, args) + "    pop.v.v global." + global + "\n";
}

// Plays a game whose game-start event runs the code, from dir/work, with the save area under
// dir/data (the builder's project name, "Game", names its folder).
ProcessResult RunGameStart(const TempDir& dir, const std::string& code)
{
    // The smallest game that runs code: one room with one instance, whose event names the code
    // entry "game_start". The assembly passed in must therefore open with ".code game_start".
    const std::string json = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "objects": [{"name": "c", "events": [{"type": 7, "subtype": 2, "code": "game_start"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    tools::GameDataBuilder builder;
    builder.AddAssembly(code);
    tools::LoadGameDescription(builder, json, {});
    const std::vector<uint8_t> bytes = builder.Build();
    // Built from iterators and not from a pointer, so zero bytes in the game data are kept.
    const std::string game = dir.WriteFile("game/game.win", std::string(bytes.begin(), bytes.end())).string();
    // The folder has to exist before the runner is started in it.
    std::filesystem::create_directories(dir / "work");
    // The runner inherits this process's environment, so the variable is set just for the run and
    // removed afterwards.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ProcessResult result = RunRunner({"-game", game}, (dir / "work").string());
    unsetenv("XDG_DATA_HOME");
    return result;
}

} // namespace

TEST(FileBuiltinsRun, FilesNamesFoldersAndIniUnderAGermanLocale)
{
    // Makes sure that the system has the locale. Without it the runner could not switch to a
    // decimal comma, and the checks would prove nothing.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/install-deps.sh generates de_DE.UTF-8";
    // This process goes back to the C forms, since N() formats the numbers of the assembly.
    std::setlocale(LC_ALL, "C");

    TempDir dir;
    // The builder's project name, "Game", names the save area's folder.
    const std::string save = (dir / "data/Game").string();
    dir.WriteFile("data/Game/lines.txt", "ab\r\ncd");
    dir.WriteFile("data/Game/bom.txt", "\xEF\xBB\xBFhello\r\n");
    dir.WriteFile("data/Game/t.csv", "a,b\n1,2\n");
    // Lies beside the game and not in the save area, to show which of the two folders a call
    // changes.
    dir.WriteFile("game/shipped.txt", "shipped");

    // One long event, with each Echo adding one line to the list checked below. LANG comes first
    // to show that the German setting reached the runner. Files are closed and opened again
    // between writing and reading, so the reads see what is on disk. The event ends the game with
    // exit code 4.
    std::string code = ".code game_start\n" + Echo("environment_get_variable", {S("LANG")}) +
        // Text files: numbers in the C forms, line ends, the byte-order mark.
        Keep("f", "file_text_open_write", {S("notes/n.txt")}) + Echo("string", {G("f")}) +
        Do("file_text_write_real", {G("f"), N(1234567)}) + Do("file_text_write_real", {G("f"), N(0.5)}) +
        Do("file_text_close", {G("f")}) + Keep("f", "file_text_open_read", {S("notes/n.txt")}) +
        Echo("file_text_readln", {G("f")}) + Do("file_text_close", {G("f")}) +
        Keep("f", "file_text_open_read", {S("notes/n.txt")}) + Echo("file_text_read_real", {G("f")}) +
        Echo("file_text_read_real", {G("f")}) + Do("file_text_close", {G("f")}) +
        Keep("f", "file_text_open_read", {S("lines.txt")}) + Echo("file_text_read_string", {G("f")}) +
        Echo("file_text_eoln", {G("f")}) + FileCall("file_text_readln", {G("f")}) +
        "    call.i string_length, 1\n    call.i show_debug_message, 1\n    popz.v\n" +
        Echo("file_text_read_string", {G("f")}) + Echo("file_text_eof", {G("f")}) + Do("file_text_close", {G("f")}) +
        Keep("f", "file_text_open_read", {S("bom.txt")}) + Echo("file_text_read_string", {G("f")}) +
        Do("file_text_close", {G("f")}) + Echo("file_text_open_read", {S("missing.txt")}) +
        Echo("file_delete", {S("shipped.txt")}) + Keep("f", "file_text_open_append", {S("shipped.txt")}) +
        Do("file_text_write_string", {G("f"), S("+more")}) + Do("file_text_close", {G("f")}) +
        // Binary files.
        Keep("b", "file_bin_open", {S("bin.dat"), N(1)}) + Do("file_bin_write_byte", {G("b"), N(65)}) +
        Do("file_bin_write_byte", {G("b"), N(300)}) + Do("file_bin_seek", {G("b"), N(1)}) +
        Echo("file_bin_size", {G("b")}) + Echo("file_bin_position", {G("b")}) + Do("file_bin_close", {G("b")}) +
        Keep("b", "file_bin_open", {S("bin.dat"), N(0)}) + Echo("file_bin_read_byte", {G("b")}) +
        Echo("file_bin_read_byte", {G("b")}) + Do("file_bin_close", {G("b")}) +
        // Copies, renames, deletions and folders.
        Echo("file_copy", {S("bin.dat"), S("copy/two.dat")}) + Echo("file_exists", {S("copy/two.dat")}) +
        Echo("file_rename", {S("copy/two.dat"), S("copy/three.dat")}) + Echo("file_delete", {S("copy/three.dat")}) +
        Echo("file_exists", {S("copy/three.dat")}) + Echo("directory_create", {S("dd/ee")}) +
        Echo("directory_exists", {S("dd/ee")}) + Do("directory_destroy", {S("dd")}) +
        Echo("directory_exists", {S("dd")}) + Echo("file_find_first", {S("*.zz"), N(0)}) + Echo("file_find_next", {}) +
        // Names.
        Echo("filename_change_ext", {S("a.txt"), S(".png")}) + Echo("filename_change_ext", {S("a.txt"), S("png")}) +
        Echo("filename_change_ext", {S("readme"), S("txt")}) + Echo("filename_ext", {S("archive.tar.gz")}) +
        Echo("filename_name", {S("dir\\\\file.txt")}) + Echo("filename_name", {S("dir/file.txt")}) +
        Echo("filename_drive", {S("C:\\\\x")}) + Echo("filename_path", {S("bin.dat")}) +
        Echo("filename_dir", {S("bin.dat")}) +
        // INI.
        Do("ini_open", {S("cfg.ini")}) + Do("ini_write_real", {S("s"), S("k"), N(1.5)}) +
        Do("ini_write_string", {S("s"), S("word"), S("abc")}) + Echo("ini_read_string", {S("s"), S("k"), S("")}) +
        Echo("ini_read_real", {S("s"), S("word"), N(3)}) + Echo("ini_read_real", {S("s"), S("none"), N(7)}) +
        Do("ini_open", {S("")}) + Echo("ini_key_exists", {S("s"), S("k")}) + Echo("ini_section_exists", {S("t")}) +
        Do("ini_close", {}) + Echo("ini_close", {}) + Echo("file_exists", {S("cfg.ini")}) +
        // CSV.
        Keep("g", "load_csv", {S("t.csv")}) + Echo("ds_grid_get", {G("g"), N(1), N(1)}) +
        "    pushi.e 4\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n";

    // Set only around the run, for the runner to inherit.
    setenv("LANG", "de_DE.UTF-8", 1);
    const ProcessResult result = RunGameStart(dir, code);
    setenv("LANG", "C", 1);

    // The code 4 comes from the last call of the event, so it also shows that the event ran to its
    // end.
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    // Reals are written with six significant digits, so 1234567 becomes 1.23457e+06 and reads back
    // as 1234570. The line end after "ab" has length 2, as readln keeps the CR and LF. The byte
    // 300 reads back as 300 - 256 = 44. A new extension replaces the dot as well, giving "apng",
    // yet a name without one gets a dot. Reading "abc" as a real gives 0 and not the default 3,
    // which only a missing key gets.
    ExpectLinesInOrder(result.err, {
        "de_DE.UTF-8",
        "1", "1.23457e+06 0.5 ", "1234570", "0.50",
        "ab", "1", "2", "cd", "1", "hello", "-1", "0",
        "2", "1", "65", "44",
        "0", "1", "1", "1", "0", "1", "1", "0", "", "",
        "a.png", "apng", "readme.txt", ".gz", "file.txt", "file.txt", "C:", save + "\\", save,
        "1.500000", "0", "7", "1", "0", "", "1",
        "2",
    });
    // A failed open answers -1 to the game and reports the file on the standard output.
    EXPECT_NE(result.out.find("ERROR!!! :: Failed to open file: missing.txt"), std::string::npos) << result.out;
    // Appending to a shipped file starts from a copy in the save area. The original stays as it
    // was, and file_delete answered 0 for it.
    EXPECT_EQ(ReadWholeFile(dir / "data/Game/shipped.txt"), "shipped+more");
    EXPECT_EQ(ReadWholeFile(dir / "game/shipped.txt"), "shipped");
    // The bytes 65 and 44 are "A" and the comma.
    EXPECT_EQ(ReadWholeFile(dir / "data/Game/bin.dat"), "A,");
    // Values are quoted and lines end in CR and LF. The key written last comes first, and the real
    // keeps its decimal point.
    EXPECT_EQ(ReadWholeFile(dir / "data/Game/cfg.ini"), "[s]\r\nword=\"abc\"\r\nk=\"1.500000\"\r\n");
}

// An INI file left open when the game opens another is closed as by ini_close: its changes are on
// disk, whichever open replaced it.
TEST(FileBuiltinsRun, OpeningAnotherIniFileWritesTheChangesOfTheOpenOne)
{
    TempDir dir;
    // No ini_close appears anywhere: each open has to write out the changes made since the one
    // before. The changes to a.ini are followed by an open from a file, those to b.ini by an open
    // from a string.
    const std::string code = ".code game_start\n" + Do("ini_open", {S("a.ini")}) +
        Do("ini_write_string", {S("s"), S("k"), S("one")}) + Do("ini_open", {S("b.ini")}) +
        Do("ini_write_real", {S("s"), S("k"), N(2)}) + Do("ini_open_from_string", {S("[t]")}) +
        Do("ini_write_string", {S("t"), S("x"), S("2")}) + Do("ini_open", {S("c.ini")}) +
        "    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n";
    const ProcessResult result = RunGameStart(dir, code);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(ReadWholeFile(dir / "data/Game/a.ini"), "[s]\r\nk=\"one\"\r\n");
    // The real 2 is stored with six decimals, as 1.5 is in the test above.
    EXPECT_EQ(ReadWholeFile(dir / "data/Game/b.ini"), "[s]\r\nk=\"2.000000\"\r\n");
    // The text opened from a string has no file; the last file opened was never changed.
    EXPECT_FALSE(std::filesystem::exists(dir / "data/Game/c.ini"));
}
