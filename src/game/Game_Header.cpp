/*
 * Decodes the header chunk in two passes, filling g_GameHeader and the loose globals that mirror
 * parts of it. Header_ReadEarly takes the names, flags and versions and then has the built-ins
 * registered; GeneralInfo_Load comes back for the ids, the room order and the game speed. The
 * second pass relies on the first, which alone derives g_IsVersion2Data from the header. Both read
 * by word index through HeaderWords, and the bytecode version decides which words exist.
 */
#include "game/Game_Header.h"
#include "vm/Function_Table.h"

#include "core/Frame_Timer.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"

#include <cstring>

void (*g_pRegisterAllBuiltins)() = nullptr;

GameHeader g_GameHeader;

namespace {

// Failure sticks: after one bad read ok stays false, and later reads return 0 or null without
// asking the chunk again. A caller can therefore read a run of words and test ok once, before it
// acts on them.
struct HeaderWords
{
    const ChunkReader& chunk;
    bool ok = true;

    uint32_t operator[](int word)
    {
        uint32_t value = 0;
        if (ok && !chunk.Word(chunk.start + 4 * size_t(word), value, "header word"))
            ok = false;
        return value;
    }
    // The low word comes first: words 1 and 2 in that order give 0x0000000200000001.
    uint64_t Pair(int word)
    {
        uint64_t low = (*this)[word];
        return low | uint64_t((*this)[word + 1]) << 32;
    }
    // Null can mean a failed read or a name the file leaves out, so callers give null a fallback
    // and leave failure to ok.
    const char* Text(int word, const char* what)
    {
        uint32_t offset = (*this)[word];
        const char* text = nullptr;
        if (ok && !chunk.Text(offset, text, what))
            ok = false;
        return text;
    }
};

bool SteamSwitchGiven()
{
    for (int i = 0; i < GetParameterCount(); ++i)
        if (std::strcmp(GetParameter(i), "-steam") == 0)
            return true;
    return false;
}

// Both passes come through here, so the windowed switch is applied each time; otherwise the second
// reading would bring the fullscreen bit back.
void ReadWindowWords(HeaderWords& words)
{
    g_GameHeader.windowWidth = int32_t(words[15]);
    g_GameHeader.windowHeight = int32_t(words[16]);
    g_GameHeader.windowFlags = words[17];
    if (g_StartInAWindow)
        g_GameHeader.windowFlags &= ~WINDOW_FLAG_FULLSCREEN;
}

} // namespace

// The count moves back as versions add words before it. Version 10 adds the display name at word
// 25, so the count goes to 26; version 11 adds the pair 26 and 27, which moves it to 28. A new
// word in Header_ReadEarly needs a matching step here.
int Header_RoomOrderWord(int b)
{
    if (b <= 7)
        return 9;
    if (b <= 9)
        return 25;
    if (b == 10)
        return 26;
    if (b == 11)
        return 28;
    if (b == 12)
        return 30;
    if (b == 13)
        return 31;
    return 32;
}

void Header_Reset()
{
    g_GameHeader = GameHeader();
    g_NoExternalCalls = false;
    g_pHeader = nullptr;
    g_BytecodeVersion = 0;
    g_NewCodeFormat = false;
    g_IsVersion2Data = false;
    g_HeaderDebugByte = 0;
    g_HeaderVersion = 800;
}

void GameDisplayName_Forget()
{
    g_GameHeader.displayName.clear();
}

bool Header_ReadEarly(const ChunkReader& chunk)
{
    g_pTraceConsole->Printf("Get Header Information\n");
    HeaderWords words{chunk};
    g_pHeader = chunk.base + chunk.start;
    // Words 0 to 14 exist in every header; reading the last first rejects a short one at once.
    words[14];
    const uint32_t word0 = words[0];
    g_GameHeader.debugByte = uint8_t(word0);
    g_HeaderDebugByte = g_GameHeader.debugByte;
    const int b = int((word0 >> 8) & 0xff);
    g_GameHeader.bytecodeVersion = b;
    g_BytecodeVersion = b;

    // This pointer leads into the game data image and is valid only while the image is, unlike the
    // names below, which are copied.
    g_GameHeader.overlayName = words.Text(1, "the game name");
    const char* config = words.Text(2, "the configuration name");
    g_GameHeader.configName = config != nullptr ? config : "Default";
    const char* project = words.Text(10, "the project name");
    g_GameHeader.projectName = project != nullptr ? project : "";
    g_GameHeader.gameId = int32_t(words[5]);

    // The no-external-calls flag is read whatever the version ("-steam" sets it as well); an
    // older header may end before word 17, and then has no window flags to give.
    const bool hasWindowFlags = chunk.Holds(chunk.start + 4 * 17, 4);
    // Holds only asks, where reading a missing word 17 would clear ok and reject an otherwise good
    // older header.
    g_NoExternalCalls = SteamSwitchGiven() || (hasWindowFlags && (words[17] & WINDOW_FLAG_NO_EXTERNAL_CALLS) != 0);

    if (b >= 10) {
        const char* display = words.Text(25, "the display name");
        if (display != nullptr)
            g_GameHeader.displayName = display;
    }
    if (b >= 11)
        g_GameHeader.words26to27 = words.Pair(26);
    // Versions below 12 have no such words and count as having every flag set.
    g_GameHeader.gameFlags = b >= 12 ? words.Pair(28) : ~uint64_t(0);
    if (b >= 13)
        g_GameHeader.word30 = words[30];
    if (b >= 14)
        g_GameHeader.debuggerPort = int32_t(words[31]);
    if (b >= 8)
        ReadWindowWords(words);
    if (!words.ok)
        return false;

    g_HeaderVersion = 800;
    g_NewCodeFormat = b >= 15;
    g_pTraceConsole->Printf("InitTQLFunctions\n");
    g_GameHeader.majorVersion = int32_t(words[11]);
    g_IsVersion2Data = g_GameHeader.majorVersion >= 2;
    if (g_pRegisterAllBuiltins != nullptr)
        g_pRegisterAllBuiltins();
    return words.ok;
}

bool GeneralInfo_Load(const ChunkReader& chunk)
{
    HeaderWords words{chunk};
    g_pHeader = chunk.base + chunk.start;
    const int b = int((words[0] >> 8) & 0xff);
    g_BytecodeVersion = b;
    for (int i = 0; i < 5; ++i)
        g_GameHeader.keptWords5to9[i] = words[5 + i];
    g_GameHeader.gameId = int32_t(words[5]);
    g_GameHeader.lastInstanceId = int32_t(words[3]);
    g_GameHeader.lastTileId = int32_t(words[4]);
    if (b >= 8) {
        ReadWindowWords(words);
        for (int i = 0; i < 4; ++i)
            g_GameHeader.words19to22[i] = words[19 + i];
        g_GameHeader.word18 = words[18];
        g_GameHeader.rollbackStart = words.Pair(23);
    }

    const int r = Header_RoomOrderWord(b);
    const uint32_t count = words[r];
    if (!words.ok)
        return false;
    const size_t orderOffset = chunk.start + 4 * size_t(r) + 4;
    // Checked before the resize, so a bad count never sizes the vector. For version 14 the count
    // is at byte 128 and the rooms start at 132, so a 140-byte chunk holds at most two. The min
    // keeps the unsigned subtraction from wrapping.
    if (count > (chunk.End() - std::min(orderOffset, chunk.End())) / 4)
        return chunk.Fail(orderOffset - 4, "room order count %u runs past the end of the chunk at %zu", count, chunk.End());
    g_GameHeader.roomOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        g_GameHeader.roomOrder[i] = int32_t(ReadU32LE(chunk.base + orderOffset + 4 * size_t(i)));
    Room_SetOrder(g_GameHeader.roomOrder.data(), int(count));

    g_GameHeader.gameSpeed = 0.0;
    if (b >= 14 && g_IsVersion2Data) {
        // The speed lies ten words past the last room: with r 32 and three rooms, these are words
        // 33 to 35 and the speed is word 46. It is stored as float bits, hence the memcpy instead
        // of a numeric conversion.
        uint32_t bits = words[r + 11 + int(count)];
        if (!words.ok)
            return false;
        float speed;
        std::memcpy(&speed, &bits, sizeof speed);
        g_GameHeader.gameSpeed = double(speed);
        g_FrameTimer.SetFPS(g_GameHeader.gameSpeed);
    }
    return words.ok;
}

uint8_t GameHeader_DebugByte() { return g_GameHeader.debugByte; }
int GameHeader_MajorVersion() { return g_GameHeader.majorVersion; }
int GameHeader_WindowWidth() { return g_GameHeader.windowWidth; }
int GameHeader_WindowHeight() { return g_GameHeader.windowHeight; }
uint32_t GameHeader_WindowFlags() { return g_GameHeader.windowFlags; }
