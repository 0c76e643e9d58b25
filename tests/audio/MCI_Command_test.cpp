// The command strings on a sound file made by the ffmpeg tool: open under an alias, play, pause,
// resume, stop, repeat and close, the status answers, and the commands and files it refuses.
#include "support/Media_Clips.h"
#include "support/Deadline.h"
#include "support/TempDir.h"

#include "audio/MCI_Command.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

std::string Send(const std::string& command)
{
    return MCI_SendString(command.c_str());
}

class MciCommands : public ::testing::Test
{
protected:
    void SetUp() override { m_tone = MakeSineSound(m_folder.Path(), 1.0); }
    void TearDown() override { MCI_CloseAll(); }

    TempDir m_folder;
    std::string m_tone;
};

TEST_F(MciCommands, ASoundPlaysToItsEndAndAnswersItsStatus)
{
    EXPECT_EQ(Send("open \"" + m_tone + "\" type mpegvideo alias m"), "");
    EXPECT_EQ(Send("status m mode"), "stopped");
    EXPECT_EQ(Send("status m length"), "1000");
    EXPECT_EQ(Send("play m"), "");
    EXPECT_EQ(Send("status m mode"), "playing");
    ASSERT_TRUE(WaitUntil([] { return Send("status m mode") == "stopped"; }));
    EXPECT_NEAR(std::atoi(Send("status M position").c_str()), 1000, 20);

    // Played again after its end it starts over; paused, its position stands.
    Send("play m");
    ASSERT_TRUE(WaitUntil([] { return std::atoi(Send("status m position").c_str()) > 100; }));
    Send("pause m");
    EXPECT_EQ(Send("status m mode"), "paused");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string position = Send("status m position");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Send("status m position"), position);
    EXPECT_LT(std::atoi(position.c_str()), 1000);
    Send("resume m");
    EXPECT_EQ(Send("status m mode"), "playing");
    Send("stop m");
    EXPECT_EQ(Send("status m mode"), "stopped");

    // With repeat it plays on past its end.
    Send("play m from 300 repeat");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(Send("status m mode"), "playing");
    // From beyond the end it stops at once.
    Send("play m from 99999999999999999999");
    ASSERT_TRUE(WaitUntil([] { return Send("status m mode") == "stopped"; }));
    Send("close m");
    EXPECT_EQ(Send("status m mode"), "");
}

TEST_F(MciCommands, WhatItCannotDoAnswersNothing)
{
    const std::string midi = m_folder.WriteFile("song.mid", "MThd").string();
    const std::string cases[] = {
        "open \"" + midi + "\" alias tune", // MIDI is not played
        "open pipe:0 alias tune",           // only files
        "open \"" + m_folder.WriteFile("noise.wav", std::string(512, 'x')).string() + "\" alias tune",
    };
    for (const std::string& open : cases) {
        EXPECT_EQ(Send(open), "");
        EXPECT_EQ(Send("status tune mode"), "") << open;
    }
    for (const char* command : {"", "sysinfo all quantity", "set m time format ms", "status m mode", "play", "close"})
        EXPECT_EQ(Send(command), "") << command;
}

} // namespace
