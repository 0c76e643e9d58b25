// The release-mode switch of the language runtime.
#include "shell/Runner.h"

#include "data/Function_DS_Routines.h"
#include "data/Support_Data_Structures.h"
#include "core/Game_Data_Reader.h"
#include "core/Timing.h"
#include "gfx/Vertex_Buffer.h"
#include "vm/RuntimeError.h"

void SetReleaseMode(bool release)
{
    // The grid selector takes the checked flag and the vertex one takes release, so their
    // arguments have opposite senses.
    const uint8_t checked = release ? 0 : 1;
    g_DSChecksEnabled = checked;
    DsGrid_SelectAccessors(checked);
    VertexBuilder_SelectWriters(release);
}
