#pragma once
// The gamepad mapping database: lines in the SDL game-controller format, each naming for one
// controller model (by its GUID) which raw button, axis or hat stands for each of the 21 standard
// controls. Lines come from a built-in text, "gamecontrollerdb.txt" and the environment;
// a later line for the same GUID shadows an earlier one.
#include "platform/gamepad/Platform_Gamepad.h"

#include <cstddef>
#include <cstdint>
#include <string>

class GamepadDevice;

struct GamepadMapping
{
    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = 0; // the os code: 0 Windows, 1 Mac OS X, 4 android, 6 linux
    bool listed = false;  // in the mapping list; otherwise its device owns it
    PadBinding bindings[PAD_CONTROL_COUNT];

    // The mapping as a line: GUID, name, platform and the bindings, without their flags; every
    // field ends with a comma.
    std::string ToString() const;
};

// The key of each binding as lines write it.
extern const char* const g_GamepadControlKeys[PAD_CONTROL_COUNT];
// The built-in text: a comment line and 47 lines of DirectInput controllers.
extern const char g_GamepadBuiltinMappings[];

// Parses one line into a new mapping that is not listed; null when the line has fewer than two
// commas. A bad binding value is reported on the error console and leaves that binding unset.
GamepadMapping* Gamepad_ParseMappingLine(const char* line);
// Parses and lists one line; false (and nothing listed) when it is rejected.
bool Gamepad_AddMappingLine(const char* line);
// Lists every good line of a text of many lines (comment lines start with "#") and reports each
// rejected one on the diagnostics console. Returns how many were listed.
int Gamepad_ParseMappings(const char* text, size_t length);
// The file from the save area, else from the game's folder; 0 when there is neither.
int Gamepad_LoadMappingFile(const char* name);
// The mapping of this platform for a controller's GUID, or null.
GamepadMapping* Gamepad_FindMapping(const uint8_t guid[PAD_GUID_BYTES]);
// The 16 GUID bytes as 32 lower-case hex digits, in memory order.
std::string Gamepad_GuidText(const uint8_t guid[PAD_GUID_BYTES]);
// The newest listed mapping; the others follow through next.
const GamepadMapping* Gamepad_MappingList();

// Builds the mapped layout from a controller's raw state and stores it in the pad: the 17 mapped
// buttons and 4 mapped axes, then the raw buttons and axes no binding consumed.
void Gamepad_ApplyMapping(GamepadDevice* pad, const float* buttons, int buttonCount, const float* axes,
                          int axisCount, const int32_t* hats, int hatCount);

// Empties the list, then reads the built-in text, "gamecontrollerdb.txt" and
// "SDL_GAMECONTROLLERCONFIG", in that order.
void Gamepad_LoadMappings();
void Gamepad_FreeMappings();
