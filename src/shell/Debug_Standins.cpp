#include "shell/Function_Misc_Routines.h"

#include "core/Console.h"
#include "data/Buffer_Table.h"
#include "draw/Font_Main.h"
#include "draw/Particle_Main.h"
#include "sprite/Sprite_Main.h"

#include <cstring>

// STAND-IN: the remote debugger queues event texts for its client; until it exists they are dropped.
void Debug_LogEvent(int, const char*, ...) {}

// STAND-IN: the counts come from the owners of each resource table (ds containers, grids,
// surfaces, ...); until they report, every count but the sprites', the fonts', the particles' and
// the buffers' is 0.
void Debug_ResourceCounts(ZqObjectBase*)
{
    g_pDebugConsole->Printf("Resource Counts\n");
    static const char* const kLines[] = {
        "DS Lists: %d\n", "DS Maps: %d\n", "DS Queues: %d\n", "DS Grids: %d\n", "DS Priority: %d\n",
        "DS Stacks: %d\n", "MP Grids: %d\n", "Sprites: %d\n", "Surfaces: %d\n", "Paths: %d\n", "Buffers: %d\n",
        "Fonts: %d\n", "Rooms: %d\n", "Timelines: %d\n", "Audio Emitters: %d\n", "Particle Systems: %d\n",
        "Particle Types: %d\n", "Particle Emitters: %d\n", "Time Sources: %d\n",
    };
    for (const char* line : kLines) {
        int count = 0;
        if (std::strcmp(line, "Fonts: %d\n") == 0)
            count = Font_CountPresent();
        else if (std::strcmp(line, "Sprites: %d\n") == 0)
            count = Sprite_CountExisting();
        else if (std::strcmp(line, "Particle Systems: %d\n") == 0)
            count = ParticleSystem_Count();
        else if (std::strcmp(line, "Particle Types: %d\n") == 0)
            count = ParticleType_Count();
        else if (std::strcmp(line, "Particle Emitters: %d\n") == 0)
            count = ParticleEmitter_Count();
        else if (std::strcmp(line, "Buffers: %d\n") == 0) {
            int32_t tableLength = 0;
            count = Buffer_CountInUse(&tableLength);
        }
        g_pDebugConsole->Printf(line, count);
    }
}
