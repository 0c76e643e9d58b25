// The operating-system built-ins: URLs and game files handed to the desktop's opener (a stand-in
// on PATH records what it is given), the locale's language and region, the network query, the
// pause event, the clipboard and the machine facts.
#include "vm/Builtin_Call.h"

#include "data/DS_Native.h"
#include "data/File_Fixture.h"
#include "data/System_Services.h"
#include "shell/Function_Misc.h"
#include "shell/Input_Services.h"
#include "shell/Orvo_Functions.h"
#include "shell/Os_Services.h"
#include "support/Deadline.h"
#include "support/Recording_Console.h"

#include <SDL.h>

#include <sys/stat.h>

#include <fstream>

namespace {

// Runs the operating-system built-ins against surroundings the tests control: game folders, PATH,
// the locale variables and the SDL clipboard. For URLs, InstallOpener puts a script named xdg-open
// on PATH, and Opened calls url_open and waits for the file that script writes to the path in
// OPENER_RECORD. Since the environment belongs to the whole process, SetUp keeps the old PATH and
// TearDown restores it. The other tests call the built-ins and compare results, errors and console
// text.
class OsBuiltins : public BuiltinTest, protected GameFolders {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        GameFolders::SetUp();
        // LC_MESSAGES outranks LANG, so a value inherited from the shell could override the
        // locales the language test sets.
        unsetenv("LC_MESSAGES");
        // Copied into a string because a later setenv may invalidate the pointer getenv returned.
        m_oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
        Function_Misc_Init();
        Orvo_Functions_Init();
    }

    void TearDown() override
    {
        setenv("PATH", m_oldPath.c_str(), 1);
        unsetenv("OPENER_RECORD");
        GameFolders::TearDown();
        BuiltinTest::TearDown();
    }

    // Puts a stand-in opener first on PATH that writes its argument count and arguments to a file.
    std::string InstallOpener()
    {
        const std::string bin = m_game + "/bin";
        std::filesystem::create_directories(bin);
        const std::string script = bin + "/xdg-open";
        // The script writes to a .part file and renames it, so the record appears only once it is
        // complete. The count and the brackets around each argument reveal a URL that was split
        // into several.
        std::ofstream(script) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } "
                                 "> \"$OPENER_RECORD.part\" && mv \"$OPENER_RECORD.part\" \"$OPENER_RECORD\"\n";
        chmod(script.c_str(), 0755);
        // The system directories stay on PATH because the script itself needs mv.
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        return bin;
    }

    // What the opener recorded for one call (it runs on its own: wait for its file).
    std::string Opened(const char* url, double* result)
    {
        // Each call gets its own record file, so one left by an earlier call cannot end the wait
        // too soon.
        const std::string record = m_game + "/record" + std::to_string(m_calls++);
        setenv("OPENER_RECORD", record.c_str(), 1);
        Held text(Text(url));
        *result = Num("url_open", {text.v});
        // A nonzero result means nothing was started; no file would come, and the text returned is
        // empty.
        if (*result == 0)
            WaitUntil([&] { return std::filesystem::exists(record); });
        return ReadWholeFile(record);
    }

    std::string m_oldPath;
    int m_calls = 0;
};

TEST_F(OsBuiltins, UrlsAndGameFilesReachTheOpenerAsOneArgument)
{
    InstallOpener();
    std::filesystem::create_directories(Save(""));
    std::ofstream(Save("saved.txt")) << "s";
    std::ofstream(m_game + "/shipped.txt") << "g";
    struct Case {
        const char* url;
        std::string recorded;
    } cases[] = {
        {"http://a//b\\c", "1\n[http://a/b/c]\n"},
        {"https://x.org/a b;touch hacked $(id)", "1\n[https://x.org/a b;touch hacked $(id)]\n"},
        {"saved.txt", "1\n[file:/" + Save("saved.txt").substr(1) + "]\n"},
        {"shipped.txt", "1\n[file:/" + (m_game + "/shipped.txt").substr(1) + "]\n"},
    };
    for (const Case& c : cases) {
        double result = -1;
        EXPECT_EQ(Opened(c.url, &result), c.recorded) << c.url;
        EXPECT_EQ(result, 0.0) << c.url;
    }
    // Had a shell interpreted the second URL, its touch command would have run.
    EXPECT_FALSE(std::filesystem::exists(m_game + "/hacked"));
}

TEST_F(OsBuiltins, UrlOpenRefusesWhatItCannotOpen)
{
    InstallOpener();
    // The odd capitals show that the file scheme is recognised in any case. "C:x" has a colon but
    // still counts as having no protocol.
    Held fileUri(Text("FiLe:/x")), drive(Text("C:x")), bare(Text("nothing")), number(Number(3));
    EXPECT_EQ(Error("url_open", {fileUri.v}), "file URI protocol not support.");
    // rfind with position 0 tests only whether the message starts with this text.
    EXPECT_EQ(Error("url_open", {drive.v}).rfind("Protocol missing from URL. Should start with http", 0), 0u);
    EXPECT_EQ(Error("url_open", {bare.v}).rfind("Protocol missing from URL.", 0), 0u);
    EXPECT_EQ(Error("url_open", {number.v}), "Illegal argument type");
    EXPECT_EQ(Error("url_open", {bare.v, bare.v}), "Illegal argument count");
    // The extended forms pass on the URL alone.
    EXPECT_EQ(Error("url_open_ext", {fileUri.v, bare.v}), "file URI protocol not support.");

    // A leading '-' would be an option of the opener: nothing is started.
    RecordingConsole console;
    double result = 0;
    EXPECT_EQ(Opened("-a:b", &result), "");
    EXPECT_EQ(result, 1.0);
    EXPECT_EQ(console.text, "OpenURL: ShellExecute failed.\n");

    console.text.clear();
    // With no opener to be found on PATH, the result is also 1, but the console line differs from
    // that of a refused start.
    setenv("PATH", (m_game + "/nowhere").c_str(), 1);
    Held web(Text("http://example.org"));
    EXPECT_EQ(Num("url_open", {web.v}), 1.0);
    EXPECT_EQ(console.text, "OpenURL: Failed to identify registry key.\n");
}

TEST_F(OsBuiltins, LanguageAndRegionComeFromTheLocale)
{
    struct Case {
        const char* all;
        const char* lang;
        const char* language;
        const char* region;
    } cases[] = {
        {nullptr, "da_DK.UTF-8", "da", "DK"},
        {nullptr, "hsb_DE.UTF-8", "dsb", "DE"}, // its id's first row names another code
        {nullptr, "xx_YY", "--", "YY"},
        {nullptr, "C.UTF-8", "--", ""},
        {"de_AT@euro", "da_DK.UTF-8", "de", "AT"},
    };
    for (const Case& c : cases) {
        if (c.all != nullptr)
            setenv("LC_ALL", c.all, 1);
        else
            unsetenv("LC_ALL");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(Str("os_get_language", {}), c.language) << c.lang;
        EXPECT_EQ(Str("os_get_region", {}), c.region) << c.lang;
    }
    unsetenv("LC_ALL");
}

TEST_F(OsBuiltins, NetworkQueryTakesOnlyTheKnownAttempts)
{
    EXPECT_EQ(Error("os_is_network_connected", {Number(3)}),
              "os_is_network_connected called with unsupported attempt_connection parameter (3)\n");
    // Whether the machine is online is unknown here, so the call without arguments sets the
    // expected value, and attempts 0, 1 and 2 must agree with it.
    Call plain;
    Invoke(plain, "os_is_network_connected", {});
    EXPECT_EQ(RValue_Kind(&plain.result), VALUE_BOOL);
    for (double attempt : {0.0, 1.0, 2.0}) {
        Call call;
        Invoke(call, "os_is_network_connected", {Number(attempt)});
        EXPECT_EQ(call.error, "");
        EXPECT_EQ(call.result.val, plain.result.val) << attempt;
    }
}

TEST_F(OsBuiltins, APauseEventLastsOneFrame)
{
    Os_ResetPause();
    RecordingConsole console;
    RegisterPauseEvent(); // the window lost the activation while messages were pumped
    // Registering alone does not pause: the first ProcessPauseEvent turns the state on and the
    // second turns it off. The third must do nothing, which the console text with just two lines
    // confirms.
    EXPECT_EQ(Num("os_is_paused", {}), 0.0);
    ProcessPauseEvent();
    EXPECT_EQ(Num("os_is_paused", {}), 1.0);
    ProcessPauseEvent();
    EXPECT_EQ(Num("os_is_paused", {}), 0.0);
    ProcessPauseEvent();
    EXPECT_EQ(console.text, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(OsBuiltins, ClipboardRoundTripsAndEmpties)
{
    // SDL's clipboard works through its video subsystem, so that has to be running before the
    // first clipboard call.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it.
    Held text(Text("gr\xC3\xBC\xC3\x9F" "e\nzwei"));
    Act("clipboard_set_text", {text.v});
    EXPECT_EQ(Num("clipboard_has_text", {}), 1.0);
    EXPECT_EQ(Str("clipboard_get_text", {}), "gr\xC3\xBC\xC3\x9F" "e\nzwei");

    // A string value without text leaves the clipboard alone.
    RValue none;
    RValue_InitString(&none, nullptr);
    Held noText(none);
    EXPECT_EQ(Num("clipboard_set_text", {noText.v}), 0.0);
    EXPECT_EQ(Num("clipboard_has_text", {}), 1.0);

    Held empty(Text(""));
    Act("clipboard_set_text", {empty.v});
    EXPECT_EQ(Num("clipboard_has_text", {}), 0.0);
    // Reading an empty clipboard gives a string value with a null pointer, not an empty text, so
    // the raw result is examined.
    Call got;
    Invoke(got, "clipboard_get_text", {});
    EXPECT_EQ(RValue_Kind(&got.result), VALUE_STRING);
    EXPECT_EQ(RValue_GetString(&got.result), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(OsBuiltins, InfoGivesThisGamesIdNotTheMachines)
{
    std::string raw;
    std::ifstream("/etc/machine-id") >> raw;
    // os_get_info returns the id of a map that the caller has to destroy. The entry lies inside
    // that map, so its text is copied out before DsMap_Destroy.
    const auto udid = [](double map) {
        CDS_Map* found = DsMap_Find(int32_t(map));
        EXPECT_NE(found, nullptr);
        RValue key;
        RValue_InitString(&key, "udid");
        DsMapEntry* entry = found != nullptr ? found->FindValue(&key) : nullptr;
        RValue_Free(&key);
        std::string text = entry != nullptr ? RValue_StringOrEmpty(&entry->m_value) : "(missing)";
        DsMap_Destroy(int32_t(map));
        return text;
    };
    const std::string id = udid(Num("os_get_info", {}));
    EXPECT_NE(id, raw);
    EXPECT_NE(id, "(missing)");
    MachineGuid_Override("");
    EXPECT_EQ(udid(Num("os_get_info", {})), "NOT SUPPORTED");
    MachineGuid_Override(nullptr);
}

} // namespace
