// The OPTN chunk: the game's options, read into one record and handed to the subsystems that act
// on them.
#include "game/Option_Main.h"

#include "game/Frame_Hooks.h"

#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "sprite/Sprite_Class.h"
#include "game/Run_Loop.h"
#include "gfx/Graphics_Primitive.h"
#include "core/CommandLine_Switches.h"
#include "data/Save_Area.h"
#include "core/Timing.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <cstdlib>
#include <cstring>

// The record as read from the chunk. ApplyOptions copies most of the switches into the globals
// that other subsystems read, so a change made here alone does not reach them.
GameOptions g_GameOptions;
bool g_OptionShowCursor = true;
bool g_OptionAllowFullscreenSwitch = true;

namespace {

// Word indices of the two layouts.
constexpr size_t kNewerFlagsWord = 2;
// Indices count 32-bit words from the chunk's start, so word 5 lies at byte 20.
constexpr size_t kNewerColourWord = 5;
constexpr size_t kNewerConstantCountWord = 15;
constexpr uint32_t kFlagAudio = 1u << 2;
constexpr uint32_t kFlagShowCursor = 1u << 4;
constexpr uint32_t kFlagFullscreenSwitch = 1u << 9;
constexpr uint32_t kFlagFreeze = 1u << 15;
constexpr uint32_t kFlagErrorsAbort = 1u << 21;
constexpr uint32_t kFlagIntegerCollision = 1u << 27;
constexpr uint32_t kFlagFreeFileAccess = 1u << 28;
constexpr uint32_t kFlagArrayCopyOnWrite = 1u << 29;

constexpr size_t kOlderAudioWord = 2;
constexpr size_t kOlderCursorWord = 4;
constexpr size_t kOlderColourWord = 8;
constexpr size_t kOlderFullscreenWord = 15;
constexpr size_t kOlderFreezeWord = 22;
constexpr size_t kOlderErrorsAbortWord = 32;
constexpr size_t kOlderConstantCountWord = 35;

// Covers neither audioOn, which is read through Option_AudioOn, nor the sleep margin and draw
// colour, which arrive as constants.
void ApplyOptions(const GameOptions& o)
{
    g_OptionShowCursor = o.showCursor;
    g_OptionAllowFullscreenSwitch = o.fullscreenSwitch;
    g_FreezeWhileInactive = o.freezeWhileInactive;
    g_ErrorsAbort = o.errorsAbort;
    g_SandboxOff = o.freeFileAccess ? 1 : 0;
    g_PixelAlignedCollisions = o.integerCollisionCoords;
    g_ArrayCopyOnWrite = o.arrayCopyOnWrite;
    // Goes through a hook, so setWindowColour must be callable before Option_SetDefaults runs.
    g_FrameWindowHooks.setWindowColour(o.windowColour);
}

// Stops at the first character that is not a digit: "12abc" gives 12, and text without a leading
// number gives 0.
int32_t Decimal(const char* text)
{
    return int32_t(std::strtol(text, nullptr, 10));
}

void ApplyConstant(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return;
    if (std::strcmp(name, "@@SleepMargin") == 0) {
        // The record keeps the game's value even when the command line decides the margin in use.
        g_GameOptions.sleepMargin = Decimal(value);
        // The player's "-sleepmargin" is the last word on how this machine sleeps.
        if (!g_SleepMarginFromCommandLine)
            g_SleepMargin = g_GameOptions.sleepMargin;
    } else if (std::strcmp(name, "@@DrawColour") == 0) {
        // Base 0 lets the prefix choose the notation: "0xFF" is 255, "010" is octal 8.
        g_GameOptions.initialDrawColour = uint32_t(std::strtoul(value, nullptr, 0));
        SetDrawColour(g_GameOptions.initialDrawColour);
    } else if (std::strcmp(name, "VersionMajor") == 0) {
        g_GameOptions.versionMajor = Decimal(value);
        // Either half of the version sets this, so it does not prove that both were given.
        g_GameOptions.hasVersion = true;
    } else if (std::strcmp(name, "VersionMinor") == 0) {
        g_GameOptions.versionMinor = Decimal(value);
        g_GameOptions.hasVersion = true;
    }
}

// The constant pairs: count at countOffset, pairs of text offsets after it.
bool ReadConstants(const ChunkReader& chunk, size_t countOffset)
{
    uint32_t count = 0;
    if (!chunk.Word(countOffset, count, "option constant count"))
        return false;
    const size_t first = countOffset + 4;
    // Dividing the room that is left avoids overflow from multiplying a huge count. With 30 bytes
    // after the count, 30 / 8 allows 3 pairs and a count of 4 fails. The subtraction relies on
    // first not lying past End().
    if (size_t(count) > (chunk.End() - first) / 8)
        return chunk.Fail(countOffset, "option constant count %u runs past the end of the chunk at %zu", count,
                          chunk.End());
    // Each pair takes effect as soon as it is read: a later duplicate overrides an earlier one,
    // and a failure leaves the preceding pairs applied.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pair = chunk.base + first + 8 * size_t(i);
        const char* name = nullptr;
        const char* value = nullptr;
        if (!chunk.Text(ReadU32LE(pair), name, "option constant name") ||
            !chunk.Text(ReadU32LE(pair + 4), value, "option constant value"))
            return false;
        ApplyConstant(name, value);
    }
    return true;
}

bool ReadNewer(const ChunkReader& chunk)
{
    // One check of 4 * 16 = 64 bytes covers the words up to the constant count, which the lambda
    // below reads without checks of its own.
    if (!chunk.Need(chunk.start, 4 * (kNewerConstantCountWord + 1), "options block"))
        return false;
    auto word = [&](size_t index) { return ReadU32LE(chunk.base + chunk.start + 4 * index); };
    GameOptions& o = g_GameOptions;
    const uint32_t flags = word(kNewerFlagsWord);
    o.audioOn = (flags & kFlagAudio) != 0;
    o.showCursor = (flags & kFlagShowCursor) != 0;
    o.fullscreenSwitch = (flags & kFlagFullscreenSwitch) != 0;
    o.freezeWhileInactive = (flags & kFlagFreeze) != 0;
    o.errorsAbort = (flags & kFlagErrorsAbort) != 0;
    o.integerCollisionCoords = (flags & kFlagIntegerCollision) != 0;
    o.freeFileAccess = (flags & kFlagFreeFileAccess) != 0;
    o.arrayCopyOnWrite = (flags & kFlagArrayCopyOnWrite) != 0;
    o.windowColour = word(kNewerColourWord);
    // Applied before the constants are read, so these options stay in force even if ReadConstants
    // fails.
    ApplyOptions(o);
    return ReadConstants(chunk, chunk.start + 4 * kNewerConstantCountWord);
}

// This layout spends a whole word on each switch, and a nonzero value means on. It sets no
// integerCollisionCoords, freeFileAccess or arrayCopyOnWrite, so those keep what the record
// already holds.
bool ReadOlder(const ChunkReader& chunk)
{
    if (!chunk.Need(chunk.start, 4 * (kOlderConstantCountWord + 1), "options block"))
        return false;
    auto on = [&](size_t index) { return ReadU32LE(chunk.base + chunk.start + 4 * index) != 0; };
    GameOptions& o = g_GameOptions;
    o.audioOn = on(kOlderAudioWord);
    o.showCursor = on(kOlderCursorWord);
    o.windowColour = ReadU32LE(chunk.base + chunk.start + 4 * kOlderColourWord);
    o.fullscreenSwitch = on(kOlderFullscreenWord);
    o.freezeWhileInactive = on(kOlderFreezeWord);
    o.errorsAbort = on(kOlderErrorsAbortWord);
    ApplyOptions(o);
    return ReadConstants(chunk, chunk.start + 4 * kOlderConstantCountWord);
}

} // namespace

void Option_SetDefaults()
{
    // Also clears the version and hasVersion, so nothing from an earlier game's constants remains
    // in the record.
    g_GameOptions = GameOptions();
    ApplyOptions(g_GameOptions);
    // The sleep margin is left as it stands: "-sleepmargin" and "options.ini" set it before the
    // game data is read, and a reset here would undo them.
    g_ShowErrorDialogs = true;
}

bool Option_Load(const ChunkReader& chunk)
{
    uint32_t marker = 0;
    if (!chunk.Word(chunk.start, marker, "options layout word"))
        return false;
    // The top bit of the first word selects the layout: 0x80000000 is negative as a signed number
    // and means the newer one, while 0 or 1 means the older.
    if (int32_t(marker) >= 0)
        return ReadOlder(chunk);
    uint32_t version = 0;
    if (!chunk.Word(chunk.start + 4, version, "options layout version"))
        return false;
    // An unknown version is refused before the record is touched, so the options in force stay as
    // they were.
    if (int32_t(version) != OPTIONS_LAYOUT_VERSION)
        return false;
    return ReadNewer(chunk);
}

bool Option_AudioOn()
{
    return g_GameOptions.audioOn;
}
