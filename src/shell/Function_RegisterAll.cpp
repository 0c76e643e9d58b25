// Registration of every built-in family, in the order that fixes the built-in ids.
#include "game/Game_Header.h"
#include "shell/Runner.h"

#include "core/Console.h"
#include "audio/Function_Sound.h"
#include "data/Function_Buffers.h"
#include "data/Function_Data_Structures.h"
#include "data/Function_File.h"
#include "draw/Function_Graphics.h"
#include "draw/Function_Particle.h"
#include "game/Function_Action.h"
#include "game/Function_Game.h"
#include "game/Function_HighScore.h"
#include "game/Function_Physics.h"
#include "game/Function_Resource.h"
#include "game/Function_Time.h"
#include "gfx/Function_D3D.h"
#include "gfx/Function_Shaders.h"
#include "gfx/Function_Vertex.h"
#include "rollback/Function_Multiplayer.h"
#include "net/Function_Networking.h"
#include "shell/Function_Gamepad.h"
#include "shell/Function_Interaction.h"
#include "shell/Function_Misc.h"
#include "shell/Orvo_Functions.h"
#include "vm/Function_Math.h"

namespace {

// One step of the registration: a word for the trace and the function that registers the
// built-ins.
struct Family
{
    const char* traceWord;
    void (*registerFamily)();
};

// Walked from top to bottom, so moving, inserting or removing an entry shifts the ids of what is
// registered after it. The entry for buffers runs two functions through a lambda; it captures
// nothing, which is what lets it convert to the plain function pointer.
constexpr Family kFamilies[] = {
    {"HighScore..", Function_HighScore_Init},
    {"Game..", Function_Game_Init},
    {"Math..", Function_Math_Init},
    {"Graphic..", Function_Graphics_Init},
    {"Action..", Function_Action_Init},
    {"File..", Function_File_Init},
    {"Resource..", Function_Resource_Init},
    {"Interaction..", Function_Interaction_Init},
    {"3D..", Function_D3D_Init},
    {"Particle..", Function_Particle_Init},
    {"Misc..", Function_Misc_Init},
    {"Time..", Function_Time_Init},
    {"DS..", Function_Data_Structures_Init},
    {"Sound..", Function_Sound_Init},
    {"Physics..", Function_Physics_Init},
    {"Gamepad..", Function_Gamepad_Init},
    // The vertex built-ins follow the buffer built-ins.
    {"Buffers..", [] { Function_Buffers_Init(); VertexBuilder_Register(); }},
    {"Networking..", Function_Networking_Init},
    {"Shaders..", Function_Shaders_Init},
    {"Orvo..", Orvo_Functions_Init},
    {"Multiplayer..", Function_Multiplayer_Init},
};

} // namespace

// Prints each word before its family registers, so if a registration stops the program, the last
// word in the trace names the family at fault. A full run reads "HighScore..Game..Math.." and so
// on, ending in "Fini".
void Function_RegisterAll()
{
    for (const Family& family : kFamilies) {
        g_pTraceConsole->Printf("%s", family.traceWord);
        family.registerFamily();
    }
    g_pTraceConsole->Printf("Fini\n");
}

namespace {
// Stores the function in the hook during static initialisation, before main runs; the comma
// expression only gives the constant its value. The hook itself must be constant-initialised,
// because the order of dynamic initialisation between source files is not fixed.
const bool s_RegistrationInstalled = (g_pRegisterAllBuiltins = Function_RegisterAll, true);
} // namespace
