// The remote debugger end to end: a game with debugging on waits for an editor, and a Python
// client on loopback (tests/shell/debug_client.py) plays the editor while the real runner plays
// the game.
#include "support/Output_Lines.h"
#include "support/Python_Child.h"
#include "support/RunProcess.h"
#include "support/Run_Built_Game.h"
#include "support/Scoped_Environment.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "Assembler.h"
#include "GameDataJson.h"

#include "../net/Free_Port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// One object "o": its create event sets global.x to 41, its step event ends the game at the frame;
// object "quiet" has no events. Timeline "walk" runs the step code at 3 and nothing at 7.
std::string GameJson(int port, const std::string& moreEvents = "", const std::string& moreInstances = "")
{
    return R"({
        "header": {"debugging_off": 0, "debugger_port": )" + std::to_string(port) + R"(, "room_order": [0],
                   "project_name": "profiled"},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                             {"type": 3, "subtype": 0, "code": "step"})" + moreEvents + R"(]},
                    {"name": "quiet"}],
        "rooms": [{"name": "r", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001})" +
           moreInstances + R"(]}],
        "timelines": [{"name": "walk", "moments": [[3, "step"], [7, null]]}]
    })";
}

// A "quiet" instance whose creation code is the entry "cc", named in the debug companion when a
// name is given.
std::string CreationCodeInstance(const std::string& name = "")
{
    return R"(, {"x": 0, "y": 0, "object": 1, "id": 100002, "creation_code": "cc")" +
           (name.empty() ? std::string() : R"(, "name": ")" + name + "\"") + "}";
}

std::string Code(int endFrame, const std::string& create = "")
{
    return ".code create\n" + create + "    pushi.e 41\n    conv.i.v\n    pop.v.v global.x\n    pushi.e 0\n    conv.i.v\n    pop.v.v global.frames\n"
           ".code step\n    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n"
           "    push.v global.frames\n    pushi.e " +
           std::to_string(endFrame) + "\n    set.i.v ==\n    bf go_on\n    call.i game_end, 0\n    popz.v\ngo_on:\n";
}

struct DebugRun
{
    ProcessResult game;
    int clientStatus = -1;
    std::string client; // what the client printed
};

// Plays (play runs the runner) while the client runs the case with its arguments. The client keeps
// trying to reach the game until its standard input closes, which it does once the game has ended.
DebugRun RunClientBeside(const std::vector<std::string>& clientArgs, const std::function<ProcessResult()>& play)
{
    PythonChild client("shell/debug_client.py", clientArgs);
    DebugRun run;
    run.game = play();
    client.CloseInput();
    const ProcessResult ended = client.Wait();
    run.clientStatus = ended.exitCode;
    run.client = ended.out + ended.err;
    return run;
}

// Plays the game of Code and GameJson while the client runs the case with its arguments.
DebugRun RunWithClient(const TempDir& dir, int port, const std::vector<std::string>& clientArgs,
                       const std::string& code = Code(5), const std::vector<std::string>& gameArgs = {},
                       const std::string& moreEvents = "", const std::string& moreInstances = "")
{
    return RunClientBeside(clientArgs, [&] {
        return RunBuiltGame(code, GameJson(port, moreEvents, moreInstances), dir.Path().string(), gameArgs);
    });
}

// Buffers of 3,000 and 0 bytes, lists of 50 and 51 elements, grids of 20 x 20 and 30 x 30, and a
// list whose first element the editor sets to 1 to end the game.
std::string ItemsCode()
{
    std::string code = ".code create\n" + CallKeep("buffer_create", {"3000", "1", "1"}, "b1") +
                       CallKeep("buffer_create", {"0", "1", "1"}, "b2") + CallKeep("ds_grid_create", {"20", "20"}, "g20") +
                       CallKeep("ds_grid_create", {"30", "30"}, "g30");
    for (int n : {50, 51}) {
        const std::string list = "l" + std::to_string(n), top = "top" + std::to_string(n), end = "end" + std::to_string(n);
        code += CallKeep("ds_list_create", {}, list) + "    pushi.e 0\n    conv.i.v\n    pop.v.v global.i\n" + top +
                ":\n    push.v global.i\n    pushi.e " + std::to_string(n) + "\n    set.i.v <\n    bf " + end + "\n" +
                CallDrop("ds_list_add", {"g:" + list, "g:i"}) +
                "    push.v global.i\n    pushi.e 1\n    add.i.v\n    pop.v.v global.i\n    b " + top + "\n" + end + ":\n";
    }
    code += CallKeep("ds_list_create", {}, "stop") + CallDrop("ds_list_add", {"g:stop", "0"});
    return code + ".code step\n" + CallWith("ds_list_find_value", {"g:stop", "0"}) +
           "    pushi.e 1\n    set.i.v ==\n    bf go_on\n    call.i game_end, 0\n    popz.v\ngo_on:\n";
}

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

void Put32(std::string& bytes, uint32_t v)
{
    bytes.append(reinterpret_cast<const char*>(&v), 4);
}

// A condition record of the assembled code (a watch record less its id): its variables linked by
// name at their own offsets, or at the given one. A watch names a call by the offset of the word
// its function id replaces, a condition by the offset of the call.
std::string CodeRecord(const std::string& assembly, int offset = -1, bool watch = false)
{
    tools::CodeBlock block = tools::Assemble(".code watch\n" + assembly).blocks.at(0);
    // String constants are the record's own, numbered in order.
    for (size_t i = 0; i < block.strings.size(); ++i)
        std::memcpy(&block.bytes[block.strings[i].at + 4], &i, 4);
    std::string bytes;
    const auto text = [&](const std::string& t) {
        Put32(bytes, uint32_t(t.size()));
        bytes += t;
    };
    text(assembly);
    text(std::string(block.bytes.begin(), block.bytes.end()));
    Put32(bytes, uint32_t(block.variables.size()));
    for (const tools::VariableSite& site : block.variables) {
        text(site.name + std::string(1, '\0'));
        Put32(bytes, 1);
        Put32(bytes, 0);
        Put32(bytes, offset < 0 ? site.at : uint32_t(offset));
    }
    Put32(bytes, uint32_t(block.functions.size()));
    for (const tools::SymbolSite& site : block.functions) {
        text(site.name + std::string(1, '\0'));
        Put32(bytes, 1);
        Put32(bytes, watch ? site.at + 4 : site.at);
    }
    Put32(bytes, uint32_t(block.strings.size()));
    for (const tools::SymbolSite& site : block.strings)
        text(site.name + std::string(1, '\0'));
    Put32(bytes, uint32_t(block.strings.size()));
    for (const tools::SymbolSite& site : block.strings)
        Put32(bytes, site.at + 4);
    return bytes;
}

std::string WatchRecord(uint32_t id, const std::string& assembly, int offset = -1)
{
    std::string bytes;
    Put32(bytes, id);
    return Hex(bytes + CodeRecord(assembly, offset, true));
}

const std::string kThrowingWatch = "    push.s \"boom\"\n    conv.s.v\n    call.i @@throw@@, 1\n";

} // namespace

TEST(RemoteDebuggerRun, AnEditorReadsTheTablesWhileTheGameWaitsThenTheGameRuns)
{
    TempDir dir;
    const int port = FreePort(true);
    const DebugRun run =
        RunWithClient(dir, port, {"tables", std::to_string(port)}, Code(5) + ".code cc\n", {}, "", CreationCodeInstance());
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"GREETING TQ:Studio-Connect", "CONFIRMED 12", "COMMAND 2 SIZE_OK True",
                                        "VER_ 17 6", "OBJ_ o 0 3", "FUNC True True", "CCOD r <null> 100002",
                                        "TMLN 1 walk 3 True 7 False END True",
                                        "ZQDEBUG 12 dec011be0c00000000000000", "STATUS True 1", "FIRST 15",
                                        "SECOND 19 0", "SPLIT 16", "NEXT 15", "OTHER TQ:BYE"});
    ExpectLinesInOrder(run.game.err, {"[DbgServer]" + std::to_string(port), "Waiting for debugger to connect...",
                                      "Debugger connected", "ProcessDebugPacket called with unknown command 5",
                                      "Debugger disconnected"});
}

TEST(RemoteDebuggerRun, AnEditorNamedInTheOptionsIsPingedUntilItConnects)
{
    TempDir dir;
    const int port = FreePort(true), udp = FreePort(false);
    dir.WriteFile("options.ini", "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(udp) + "\n");
    const DebugRun run = RunWithClient(dir, port, {"ping", std::to_string(port), std::to_string(udp)}, Code(150));
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"PING 20 3735929054 12 8 TQS:Ping", "CONFIRMED 12", "NO MORE PINGS"});
}

TEST(RemoteDebuggerRun, ItemsAnswerFromTheRunningGameAndAnEditorEndsIt)
{
    TempDir dir;
    const int port = FreePort(true);
    const DebugRun run = RunWithClient(dir, port, {"items", std::to_string(port)}, ItemsCode());
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"BUFFER 0 3000 2048 952", "BUFFER 1 0 0 0", "LIST 0 50 50 49.0", "LIST 1 51 0 -",
                                    "GRID 0 20 20 20", "GRID 1 30 30 0", "INSTANCE 100001 4294967295 -1.0",
                                    "MADE_UP 19 2 8 1 1311673391471656965 0 12 1 1311673391471656965 0 0 0",
                                    "IMAGES 2 -1 -1", "SET 1"});
}

TEST(RemoteDebuggerRun, ABreakpointHoldsTheGameUntilTheEditorGoes)
{
    TempDir dir;
    const int port = FreePort(true);
    // The first instruction's condition gives 0.5 and does not stop; the second's gives 0.6.
    const DebugRun run = RunWithClient(dir, port,
                                       {"breakpoint", std::to_string(port), Hex(CodeRecord("    push.d 0.5\n    conv.d.v\n")),
                                        Hex(CodeRecord("    push.d 0.6\n    conv.d.v\n"))});
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"HELD True 8"});
    ExpectLinesInOrder(run.game.err, {"Debugger connected", "Debugger disconnected"});
}

// Watch 10 holds, on a path it never takes, a with-block whose pushenv branches to itself: the
// load-time check that links a watch once walked it for ever. Watch 11 is code the check refuses,
// which once ended the game. Watches 12 and 13 name variables, functions and strings each longer
// than the one before: each name is read with its own length (once a name was cut to the length
// of the field before it, and global.ccc read global.cc). Watch 14 steps into global.s, a text
// the game joined, as into an array: the step fails, and with errors held back the watch goes on
// and drops the slot the step gave back (once the text was let go twice, and watch 15 read it freed).
TEST(RemoteDebuggerRun, WatchesRunLinkedCodeAndAnOffsetOutsideItCannotBeEvaluated)
{
    TempDir dir;
    const int port = FreePort(true);
    const std::string sum = "    push.v global.x\n    pushi.e 1\n    add.i.v\n";
    const std::string join = "    push.s \"ab\"\n    push.s \"cd\"\n    add.s.s\n    conv.s.v\n";
    const std::string selfBranchingWith = "    pushi.e 7\n    conv.i.v\n    pushi.e 0\n    bf end\n"
                                          "    pushi.e -4\nself:\n    pushenv self\n    popenv self\nend:\n";
    const std::string longerVariable = "    push.v global.a\n    push.v global.ccc\n    add.v.v\n";
    const std::string longerFunctionAndString = "    push.d 4\n    conv.d.v\n    call.i sqrt, 1\n    push.s \"ab\"\n"
                                                "    push.s \"abcdef\"\n    add.s.s\n    conv.s.v\n"
                                                "    call.i string_length, 1\n    add.v.v\n";
    const std::string rowOfText = "    push.v global.s\n    pushi.e 2\n    break.e pushac\n    popz.v\n    push.v global.s\n";
    const std::string globals = "    pushi.e 1\n    conv.i.v\n    pop.v.v global.a\n    pushi.e 20\n    conv.i.v\n"
                                "    pop.v.v global.cc\n    push.i 300\n    conv.i.v\n    pop.v.v global.ccc\n"
                                "    push.s \"a text joined at run time, \"\n    push.s \"too long to be shared\"\n    add.s.s\n"
                                "    conv.s.v\n    pop.v.v global.s\n";
    const DebugRun run = RunWithClient(dir, port,
                                       {"watch", std::to_string(port), WatchRecord(7, sum), WatchRecord(8, sum, 100), WatchRecord(9, join),
                                        WatchRecord(10, selfBranchingWith), WatchRecord(11, "    pushi.e 1\n    popz.v\n"),
                                        WatchRecord(12, longerVariable), WatchRecord(13, longerFunctionAndString),
                                        WatchRecord(14, rowOfText), WatchRecord(15, "    push.v global.s\n")},
                                       Code(300, globals));
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"WATCH 7 0 42.0", "WATCH 8 1 Unable to evaluate", "WATCH 9 1 abcd", "WATCH 10 0 7.0",
                                    "WATCH 11 1 Unable to evaluate", "WATCH 12 0 301.0", "WATCH 13 0 10.0",
                                    "WATCH 14 1 Unable to evaluate", "WATCH 15 1 a text joined at run time, too long to be shared"});
}

// Watches, one that reads global.x and one that throws, are evaluated twice at each place the game
// is held: inside a try, with the operands of the add at 44 on the stack; in the handler at 204 of
// an inner try whose throw is in flight, before the handler passes it on to the outer try; and at
// 44 again in the next frame. Each throw ends its watch alone: the add and its store run as the game
// left them, the first try's catch never runs, and the throw passed on is the game's own. Each
// resume runs the held instruction once and goes on to the next breakpoint (global.x counts the
// adds), never holding at the same one again.
TEST(RemoteDebuggerRun, WatchesWhereTheGameIsHeldLeaveItsTriesAndBreakpointsAsTheyWere)
{
    TempDir dir;
    const std::string tried = R"(
    push.i 72 ; the first try's catch block
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.v global.x
    pushi.e 1
    add.i.v ; 44
    pop.v.v global.x
    call.i @@try_unhook@@, 0
    popz.v
    b added
    popz.v ; 72
    call.i @@finish_catch@@, 0
    popz.v
    pushi.e 1
    conv.i.v
    pop.v.v global.caught
added:
    push.i 216 ; the outer try's catch block
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.i 192 ; the inner try's handler
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.s "game"
    conv.s.v
    call.i @@throw@@, 1
    popz.v
    call.i @@try_unhook@@, 0 ; 192
    popz.v
    call.i @@finish_finally@@, 0 ; 204
    popz.v
    pop.v.v global.seen ; 216
    call.i @@finish_catch@@, 0
    popz.v
)" + CallWith("string", {"g:x"}) + PushArg("s: caught ") + "    add.v.v\n" + CallWith("string", {"g:caught"}) +
                              "    add.v.v\n" + PushArg("s: seen ") + "    add.v.v\n    push.v global.seen\n    add.v.v\n"
                              "    call.i show_debug_message, 1\n    popz.v\n";
    std::string code = Code(3, "    pushi.e 0\n    conv.i.v\n    pop.v.v global.caught\n");
    code.insert(code.find(".code step\n") + 11, tried);
    const int port = FreePort(true);
    const DebugRun run = RunWithClient(
        dir, port, {"held_watch", std::to_string(port), "44,204", "3", WatchRecord(1, "    push.v global.x\n"), WatchRecord(2, kThrowingWatch)},
        code);
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    // Where the game is held, and global.x there.
    const std::vector<std::pair<std::string, std::string>> held = {{"44", "41.0"}, {"204", "42.0"}, {"44", "42.0"}};
    std::vector<std::string> stops;
    for (const auto& [offset, x] : held) {
        stops.push_back("HELD " + offset);
        for (int i = 0; i < 2; ++i)
            stops.insert(stops.end(), {"WATCH 1 0 " + x, "WATCH 2 1 Unable to evaluate"});
    }
    ExpectLinesInOrder(run.client, stops);
    ExpectLinesInOrder(run.game.out + run.game.err, {"42 caught 0 seen game", "43 caught 0 seen game", "44 caught 0 seen game"});
}

// The step and end step events both call abs: two nodes of the call tree, one line of the report,
// which "-profiledump" with no interval writes into the save area when the runner stops.
TEST(RemoteDebuggerRun, TheProfileReportIsWrittenAtStopWithOneLinePerBuiltin)
{
    TempDir dir;
    const int port = FreePort(true);
    const std::string home = (dir / "data").string();
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string code = Code(3) + CallDrop("abs", {"-1"}) + ".code endstep\n" + CallDrop("abs", {"-2"});
    const DebugRun run = RunWithClient(dir, port, {"stay", std::to_string(port)}, code, {"-profiledump", "prof.txt", "0"},
                                       R"(, {"type": 3, "subtype": 2, "code": "endstep"})");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    std::ifstream in(home + "/profiled/prof.txt");
    ASSERT_TRUE(in) << run.game.out;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], (dir / "game.win").string() + " (Linux)");
    EXPECT_EQ(lines[1], "");
    const std::string labels[] = {"Frame Count:", "Frame total ms:", "Average frame time(ms):", "Average step time(ms):"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lines[2 + i].rfind(labels[i] + std::string(31 - labels[i].size(), ' '), 0), 0u) << lines[2 + i];
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7].rfind("CALL" + std::string(47, ' ') + "MS/FRAME", 0), 0u) << lines[7];
    std::map<std::string, int> starts;
    for (size_t i = 8; i < lines.size(); ++i)
        ++starts[lines[i].substr(0, lines[i].find(' '))];
    std::string report;
    for (const std::string& line : lines)
        report += line + "\n";
    EXPECT_EQ(starts["abs"], 1) << "one line for both callers\n" << report;
    EXPECT_EQ(starts["step"], 1);
    EXPECT_EQ(starts["endstep"], 1);
    EXPECT_EQ(starts["[DoAStep]"], 1);
    EXPECT_NE(run.game.out.find("Dumping profile data to " + home + "/profiled/prof.txt"), std::string::npos)
        << run.game.out;
}

// The step event's source has three lines; the second calls the script "bump", which has a line of
// its own. The "quiet" instance's creation code gives CCOD an entry named from the companion.
// The step event's second line calls the script bump; the game ends in its fifth step.
const std::string kCallingStep = ".code create\n    pushi.e 0\n    conv.i.v\n    pop.v.v global.frames\n"
                                 ".code step\n    .source \"frames += 1;\\nbump();\\nif (frames == 5) game_end();\"\n"
                                 "    .line 1\n    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n"
                                 "    .line 2\n    call.i bump, 0\n    popz.v\n"
                                 "    .line 3\n    push.v global.frames\n    pushi.e 5\n    set.i.v ==\n    bf go_on\n"
                                 "    call.i game_end, 0\n    popz.v\ngo_on:\n"
                                 ".code bump_code\n    .source \"x = 1;\"\n    .line 1\n    pushi.e 1\n    conv.i.v\n"
                                 "    pop.v.v global.x\n.script bump bump_code\n.code cc\n";

TEST(RemoteDebuggerRun, TheCallStackNamesTheEventThatCalledTheScriptWhereItCalled)
{
    const tools::Program program = tools::Assemble(kCallingStep);
    const uint32_t afterCall = program.blocks.at(1).lines.at(2).offset - 4; // the popz after the call
    TempDir dir;
    const int port = FreePort(true);
    const DebugRun run = RunWithClient(dir, port, {"callstack", std::to_string(port)}, kCallingStep);
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"HELD True", "CALLER 1 True " + std::to_string(afterCall)});
}

// Watches evaluated where the game is held first (one that reads global.frames, one that throws)
// change nothing about where the step stops.
TEST(RemoteDebuggerRun, WithTheCompanionFileAStepOverACallStopsAtTheNextSourceLine)
{
    const std::string& code = kCallingStep;
    const tools::Program program = tools::Assemble(code);
    const std::vector<tools::LineRecord>& lines = program.blocks.at(1).lines;
    ASSERT_EQ(lines.size(), 3u);
    TempDir dir;
    const int port = FreePort(true);
    const DebugRun run = RunWithClient(dir, port,
                                       {"lines", std::to_string(port), (dir / "game.zqdebug").string(), std::to_string(lines[1].offset),
                                        WatchRecord(1, "    push.v global.frames\n"), WatchRecord(2, kThrowingWatch)},
                                       code, {}, "", CreationCodeInstance("inst_named"));
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"CCOD r inst_named 100002", "ZQDEBUG True True",
                                    "HELD True " + std::to_string(lines[1].offset), "WATCH 1 0 1.0",
                                    "WATCH 2 1 Unable to evaluate", "STEPPED True " + std::to_string(lines[2].offset)});
}

TEST(RemoteDebuggerRun, ARestartWhileHeldRunsTheGameAndTheBreakpointHoldsItAgain)
{
    TempDir dir;
    const int port = FreePort(true);
    const DebugRun run =
        RunWithClient(dir, port, {"restart", std::to_string(port)}, Code(5, CallDrop("show_debug_message", {"s:created"})));
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"HELD True", "HELD AGAIN True", "LOGGED True"});
    ExpectLinesInOrder(run.game.err, {"created", "created"});
}

// The input dialog is a stand-in dialog program that notes it was asked and answers once the
// client has written "done" (or ends with the runner, should a deadline have ended it).
TEST(RemoteDebuggerRun, WhileADialogHoldsTheGameTheDebuggerThreadAnswersWithoutImages)
{
    TempDir dir;
    const std::string folder = dir.Path().string();
    {
        std::ofstream script(dir / "zenity");
        script << "#!/bin/sh\ntouch '" << folder << "/asked'\nwhile [ ! -e '" << folder
               << "/done' ] && kill -0 $PPID 2>/dev/null; do sleep 0.05; done\necho typed\n";
    }
    chmod((dir / "zenity").c_str(), 0755);
    ScopedEnvironment environment;
    environment.Set("PATH", folder + ":/usr/bin:/bin");
    environment.Set("DISPLAY", ":77");
    const int port = FreePort(true);
    const std::string create = CallKeep("surface_create", {"16", "8"}, "s") + CallDrop("get_string", {"s:name?", "s:"});
    const DebugRun run = RunWithClient(dir, port, {"thread", std::to_string(port), folder}, Code(300, create));
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"THREAD IMAGES -1", "MAIN IMAGES 0 16 8"});
}

// The game state's render-state block carries the draw colour and alpha, and its lists name the
// surface the game made with a texture among those listed.
TEST(RemoteDebuggerRun, TheGameStateCarriesTheRenderStateAndTheSurfaces)
{
    TempDir dir;
    const int port = FreePort(true);
    const std::string create = CallKeep("surface_create", {"16", "8"}, "s") + CallDrop("draw_set_colour", {"4259584"}) +
                               CallDrop("draw_set_alpha", {"0.5"});
    const DebugRun run = RunWithClient(dir, port, {"state", std::to_string(port), "4259584"}, Code(300, create));
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"RENDER 4259584 0.50 0", "SURFACE 0 True", "ERROR ''"});
}

// Making, resizing and freeing a surface are told to the editor as events of kind 4; freeing a
// negative id is not.
TEST(RemoteDebuggerRun, SurfacesMadeResizedAndFreedAreLoggedForTheEditor)
{
    TempDir dir;
    const int port = FreePort(true);
    const std::string create = CallKeep("surface_create", {"16", "8"}, "s") + CallDrop("surface_resize", {"g:s", "32", "24"}) +
                               CallDrop("surface_free", {"-1"}) + CallDrop("surface_free", {"g:s"});
    const DebugRun run = RunWithClient(dir, port, {"events", std::to_string(port), "Free surface"}, Code(120, create));
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    const size_t events = run.client.find("EVENT");
    ASSERT_NE(events, std::string::npos) << run.client;
    EXPECT_EQ(run.client.substr(events),
              "EVENT 4 Create 16x8 surface (id 0)\nEVENT 4 Resize surface to 32x24 (id 0)\nEVENT 4 Free surface (id 0)\n");
}

TEST(RemoteDebuggerRun, ARuntimeErrorWhileConnectedHoldsTheGameUntilTheEditorResumesIt)
{
    TempDir dir;
    const int port = FreePort(true);
    const DebugRun run = RunWithClient(dir, port, {"error", std::to_string(port)},
                                       Code(300, CallDrop("show_error", {"s:boom", "1"})));
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    ExpectLinesInOrder(run.client, {"HELD ON ERROR True", "STILL HELD True"});
    // Resumed, the report goes on as without a debugger: the error is printed and the game ends.
    EXPECT_EQ(run.game.exitCode, 1) << run.game.err;
    EXPECT_NE(run.game.err.find("ERROR!!! :: "), std::string::npos) << run.game.err;
    EXPECT_NE(run.game.err.find("boom"), std::string::npos) << run.game.err;
}

// A game started with "-exit" after another waits for its editor as the first game would: the
// quit that ended the first run is not taken for one in the second.
TEST(RemoteDebuggerRun, AGameStartedAfterAnotherWaitsForItsEditor)
{
    TempDir dir;
    const int port = FreePort(true);
    std::filesystem::create_directory(dir / "second");
    tools::GameDataBuilder second;
    second.AddAssembly(Code(5));
    tools::LoadGameDescription(second, GameJson(port), {});
    const std::string secondPath = WriteBuiltGame(second, (dir / "second").string());
    const std::string first = R"({"header": {"room_order": [0]}, "objects": [{"name": "o", "events": [
        {"type": 0, "subtype": 0, "code": "create"}]}], "rooms": [{"name": "r", "instances": [
        {"x": 0, "y": 0, "object": 0, "id": 100001}]}]})";
    tools::GameDataBuilder ending;
    ending.AddAssembly(".code create\n    call.i game_end, 0\n    popz.v\n");
    tools::LoadGameDescription(ending, first, {});
    const std::string firstPath = WriteBuiltGame(ending, dir.Path().string());
    // A second run whose editor came after its main loop had started once did not end.
    const DebugRun run = RunClientBeside({"late", std::to_string(port)}, [&] {
        return RunRunner({"-game", firstPath, "-exit", secondPath}, dir.Path().string());
    });
    EXPECT_EQ(run.game.exitCode, 0) << run.game.err;
    EXPECT_EQ(run.clientStatus, 0) << run.client;
    // Only the second run waits, and its main loop starts once the editor is there.
    ExpectLinesInOrder(run.game.err, {"Waiting for debugger to connect...", "Debugger connected", "Entering main loop."});
}
