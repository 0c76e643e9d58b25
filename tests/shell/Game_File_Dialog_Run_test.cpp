// The real runner started without a game file asks for one in an open-file dialog (a stand-in
// dialog program on PATH answers) and runs the game picked; a cancelled dialog, or a headless
// run, leaves nothing to run.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

// Builds a small game whose create event prints "picked" and ends with code 3, writes it to a
// temporary directory and starts the runner there without naming it. SetUp puts that directory
// first on PATH, so the zenity script written by Dialog is the one found. The script leaves a file
// called asked, which Asked looks for. Exit code and marker together tell a game that ran from a
// dialog that was cancelled or never opened. PATH and DISPLAY belong to the whole test process, so
// TearDown puts them back.
class GameFileDialogRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        tools::GameDataBuilder builder;
        builder.AddAssembly(R"(
.code create
    push.s "picked"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    pushi.e 3
    conv.i.v
    call.i game_end, 1
    popz.v
)");
        tools::LoadGameDescription(builder, R"({
            "header": {"room_order": [0]},
            "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
            "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
        })", {});
        const std::vector<uint8_t> bytes = builder.Build();
        m_game = (m_dir / "picked.win").string();
        std::ofstream(m_game, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        m_oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
        const char* display = getenv("DISPLAY");
        // An unset DISPLAY is remembered apart from an empty one, so that TearDown can unset it
        // again.
        m_hadDisplay = display != nullptr;
        m_oldDisplay = display != nullptr ? display : "";
        // The temporary directory comes before the system ones, so its zenity hides an installed
        // one, while the script still finds touch.
        setenv("PATH", (m_dir.Path().string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("DISPLAY", ":77", 1);
    }

    void TearDown() override
    {
        setenv("PATH", m_oldPath.c_str(), 1);
        if (m_hadDisplay)
            setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // The dialog program notes that it ran, prints the answer and exits with the code.
    void Dialog(const std::string& answer, int code)
    {
        const std::string script = (m_dir / "zenity").string();
        std::ofstream(script) << "#!/bin/sh\ntouch \"" << (m_dir / "asked").string() << "\"\necho '" << answer
                              << "'\nexit " << code << "\n";
        chmod(script.c_str(), 0755);
    }

    bool Asked() const { return std::filesystem::exists(m_dir / "asked"); }

    TempDir m_dir;
    std::string m_game, m_oldPath, m_oldDisplay;
    bool m_hadDisplay = false;
};

TEST_F(GameFileDialogRun, TheGamePickedIsRun)
{
    Dialog(m_game, 0);
    const ProcessResult result = RunRunner({}, m_dir.Path().string());
    EXPECT_TRUE(Asked());
    EXPECT_EQ(result.exitCode, 3) << result.err;
    ExpectLinesInOrder(result.err, {"picked"});
}

TEST_F(GameFileDialogRun, NothingPickedOrNobodyToAskEndsTheRunner)
{
    Dialog("", 1);
    EXPECT_EQ(RunRunner({}, m_dir.Path().string()).exitCode, 1);
    EXPECT_TRUE(Asked());
    // The marker of the first run has to go, or the last check would find it although no dialog
    // was opened.
    std::filesystem::remove(m_dir / "asked");
    Dialog(m_game, 0);
    EXPECT_EQ(RunRunner({"-headless"}, m_dir.Path().string()).exitCode, 1);
    EXPECT_FALSE(Asked());
}

} // namespace
