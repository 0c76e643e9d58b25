// Screen saves: the part of the back buffer that shows the application surface, or a rectangle
// of the window, written as an opaque PNG into the save area.
#include "draw/Function_Graphics.h"

#include "gfx/Graphics_Functions.h"
#include "gfx/Surface.h"
#include "shell/Graphics_Window.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The back buffer's alpha says nothing about what the window shows.
void ForceOpaqueAlpha(uint8_t* pixels, int width, int height)
{
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
        pixels[i * 4 + 3] = 255;
}

void SaveScreenRegion(const char* name, int x, int y, int width, int height)
{
    uint8_t* pixels = GetScreenRegionData(x, y, width, height);
    if (pixels == nullptr)
        return;
    ForceOpaqueAlpha(pixels, width, height);
    SurfaceSave(name, pixels, width, height);
    std::free(pixels);
}

void F_ScreenSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int left, top, right, bottom;
    GetLetterboxRect(&left, &top, &right, &bottom);
    SaveScreenRegion(ZqGS(args, 0), left, top, right - left, bottom - top);
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int x = ZqGI32(args, 1), y = ZqGI32(args, 2);
    int width = ZqGI32(args, 3), height = ZqGI32(args, 4);
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    width = std::min(width, WindowGetClientWidth() - x);
    height = std::min(height, WindowGetClientHeight() - y);
    if (width < 1 || height < 1)
        return;
    SaveScreenRegion(ZqGS(args, 0), x, y, width, height);
}

constexpr BuiltinRoutine kScreenRoutines[] = {
    {"screen_save", F_ScreenSave},
    {"screen_save_part", F_ScreenSavePart},
};

} // namespace

BuiltinRoutines Screen_Routines()
{
    return kScreenRoutines;
}

namespace {
const bool s_RoutinesOffered = (g_pScreenRoutines = Screen_Routines, true);
} // namespace
