#pragma once
// The game options of the OPTN chunk: the switches the author chose (audio, cursor, fullscreen
// toggle, error handling, file access, collision rules, array copying), the window colour and
// the named constants that tune the runner (sleep margin, draw colour, version numbers).

#include <cstdint>

struct ChunkReader;

struct GameOptions
{
    bool audioOn = false;
    bool showCursor = true;
    uint32_t windowColour = 0xFFFFFF;
    bool fullscreenSwitch = true;
    bool freezeWhileInactive = false;
    bool errorsAbort = false;
    bool freeFileAccess = false;
    bool integerCollisionCoords = false;
    bool arrayCopyOnWrite = true;
    int32_t sleepMargin = 10;
    uint32_t initialDrawColour = 0xFFFFFFFFu;
    bool hasVersion = false;   // the overlay shows the version only when the game gave one
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
};

extern GameOptions g_GameOptions;
// Two game options that the window reads (show the cursor; allow Alt+Enter to switch
// fullscreen); both are on until the options chunk is read.
extern bool g_OptionShowCursor;
extern bool g_OptionAllowFullscreenSwitch;

// The OPTN layout version this runner reads.
constexpr int32_t OPTIONS_LAYOUT_VERSION = 2;

// The OPTN chunk's reader, the options a game without one runs with, and whether the game
// asked for audio.
bool Option_Load(const ChunkReader& chunk);
void Option_SetDefaults();
bool Option_AudioOn();
