// debug_event("ResourceCounts"): how many of each resource are alive, printed to the diagnostics
// console; the tables with handles also report their slot counts in the result struct.
#include "shell/Function_Misc_Routines.h"

#include "audio/Audio_Emitter.h"
#include "core/Console.h"
#include "data/Buffer_Table.h"
#include "data/Support_Data_Structures.h"
#include "draw/Font_Main.h"
#include "draw/Particle_Main.h"
#include "game/Motion_Grid.h"
#include "game/Path_Main.h"
#include "game/Time_Source.h"
#include "gfx/Surface.h"
#include "game/Room.h"
#include "sequence/Timeline.h"
#include "sprite/Sprite_Main.h"
#include "vm/Object_Property.h"

namespace {

// Counts the live resources of each kind and prints one line for each to the debug console. Kinds
// kept in handle tables go through Table, which calls the counting function it is given, prints
// the live number and, if there is a result struct, has StoreCount put both numbers in it as
// 32-bit integers. The other kinds are printed only. A null result struct is allowed and leaves
// just the printing.
void StoreCount(ZqObjectBase* result, const char* name, int32_t n)
{
    RValue v;
    v.v64 = 0;
    v.v32 = n;
    v.flags = 0;
    v.kind = VALUE_INT32;
    PutValue(result, &v, name, false);
}

// Prints the line and stores the live count and the slot count under "<key>Count" and
// "<key>MaxIndex".
void Table(ZqObjectBase* result, const char* line, const char* countKey, const char* maxKey,
           int32_t (*count)(int32_t*))
{
    // The counting function returns the live number and reports the slots through the pointer; the
    // 0 stands if it sets nothing.
    int32_t slots = 0;
    const int32_t live = count(&slots);
    // The line is used as the format string, so it has to hold exactly one %d.
    g_pDebugConsole->Printf(line, live);
    if (result) {
        StoreCount(result, countKey, live);
        StoreCount(result, maxKey, slots);
    }
}

} // namespace

void Debug_ResourceCounts(ZqObjectBase* result)
{
    g_pDebugConsole->Printf("Resource Counts\n");
    // With 2 lists alive in a table of 5 slots, this prints 2 and stores listCount 2 and
    // listMaxIndex 5.
    Table(result, "DS Lists: %d\n", "listCount", "listMaxIndex", DsListPool_Count);
    Table(result, "DS Maps: %d\n", "mapCount", "mapMaxIndex", DsMapPool_Count);
    Table(result, "DS Queues: %d\n", "queueCount", "queueMaxIndex", DsQueuePool_Count);
    Table(result, "DS Grids: %d\n", "gridCount", "gridMaxIndex", DsGridPool_Count);
    Table(result, "DS Priority: %d\n", "priorityCount", "priorityMaxIndex", DsPriorityPool_Count);
    Table(result, "DS Stacks: %d\n", "stackCount", "stackMaxIndex", DsStackPool_Count);
    Table(result, "MP Grids: %d\n", "mpGridCount", "mpGridMaxIndex", Grid_Count);
    // Without a current room the line is left out, not printed as 0.
    if (g_pCurrentRoom)
        g_pDebugConsole->Printf("Instances: %d\n", g_pCurrentRoom->m_active.count);
    g_pDebugConsole->Printf("Sprites: %d\n", Sprite_CountExisting());
    g_pDebugConsole->Printf("Surfaces: %d\n", Surface_Count());
    g_pDebugConsole->Printf("Paths: %d\n", PathCountUsed());
    // The last of the eight kinds that reach the result struct, which makes sixteen stored values
    // in all.
    Table(result, "Buffers: %d\n", "bufferCount", "bufferMaxIndex", Buffer_CountInUse);
    g_pDebugConsole->Printf("Fonts: %d\n", Font_CountPresent());
    g_pDebugConsole->Printf("Rooms: %d\n", Room_CountPresent());
    g_pDebugConsole->Printf("Timelines: %d\n", TimeLine_CountPresent());
    g_pDebugConsole->Printf("Audio Emitters: %d\n", AudioEmitter_Count());
    g_pDebugConsole->Printf("Particle Systems: %d\n", ParticleSystem_Count());
    g_pDebugConsole->Printf("Particle Types: %d\n", ParticleType_Count());
    g_pDebugConsole->Printf("Particle Emitters: %d\n", ParticleEmitter_Count());
    g_pDebugConsole->Printf("Time Sources: %d\n", CountTimeSources());
}
