// Registration of every built-in family, in the order that fixes the built-in ids.
#include "game/Game_Header.h"
#include "shell/Runner.h"

#include "core/Console.h"
#include "vm/Function_Families.h"

namespace {

struct Family
{
    const char* traceWord;
    void (*registerFamily)();
};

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
    {"Buffers..", Function_Buffers_Init},
    {"Networking..", Function_Networking_Init},
    {"Shaders..", Function_Shaders_Init},
    {"Orvo..", Orvo_Functions_Init},
    {"Multiplayer..", Function_Multiplayer_Init},
};

} // namespace

void Function_RegisterAll()
{
    for (const Family& family : kFamilies) {
        g_pTraceConsole->Printf("%s", family.traceWord);
        family.registerFamily();
    }
    g_pTraceConsole->Printf("Fini\n");
}
