// Colour, draw-state and primitive built-ins: thin readers of their arguments over the colour
// arithmetic and the renderer's shape drawers. Arguments are read first to last, so a script with
// two wrong arguments always hears about the first.
#include "draw/Function_Draw.h"

#include "room/Room_Draw.h"
#include "core/Colour.h"
#include "game/Path_Class.h"
#include "game/Path_Main.h"
#include "game/Run_State.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Primitive.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Vector_Sprite.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <array>

namespace {

// Each routine below gets its arguments from the script engine as an array, reads them through the
// ZqG getters, and passes plain numbers to the renderer or the colour functions; a getter writes
// its answer into result. C++ leaves the order in which call arguments are evaluated open, so
// values are read into locals first and at most one getter stays inside the final call. That keeps
// errors in argument order. Colours, alpha and the switches are state shared between calls, and
// vertices belong between a primitive's begin and end. The table at the bottom ties script names
// to routines.
#define DRAW_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Taking a double lets callers pass int, float or uint32_t, all of which convert to it exactly.
void Real(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

// Reads N consecutive numbers from args[first] onwards in ascending order, so the loop itself
// fixes which argument is reported first. Callers unpack the array with a structured binding,
// whose number of names must equal N.
template <size_t N>
std::array<float, N> Floats(const RValue* args, int first = 0)
{
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = ZqGF(args, first + int(i));
    return out;
}

// The signed read is converted modulo 2^32, so the bit pattern survives: -1 becomes 0xFFFFFFFF.
// Callers that want just the three colour channels mask the top byte themselves.
uint32_t Colour(const RValue* args, int index)
{
    return uint32_t(ZqGI32(args, index));
}

// Built-ins registered with fewer arguments than they read: the missing ones are undefined, so
// a short call raises the getter's own error instead of reading past the caller's arguments.
struct PaddedArgs
{
    PaddedArgs(const RValue* args, int argc, int wanted)
    {
        // With argc 5 and wanted 7, values 0 to 4 are copies and 5 and 6 are undefined, so the
        // getter fails at index 5. Arguments past wanted are ignored.
        for (int i = 0; i < wanted; ++i) {
            if (i < argc)
                values[i] = args[i];
            else
                RValue_SetUndefined(&values[i]);
        }
    }
    // Nine slots match the largest request, made by F_DrawRoundRectColourExt; a routine that wants
    // more must enlarge the array.
    RValue values[9];
};

// Colours.
DRAW_ROUTINE(F_ColourGetRed) { Real(result, ZqGI32(args, 0) & 255); }
// Red is the low byte, green the next and blue the third. For 33023, shifting right by 8 gives
// 128, so green is 128; the mask drops blue and anything above it.
DRAW_ROUTINE(F_ColourGetGreen) { Real(result, (ZqGI32(args, 0) >> 8) & 255); }
DRAW_ROUTINE(F_ColourGetBlue) { Real(result, (ZqGI32(args, 0) >> 16) & 255); }
// Hue, saturation and value each convert the whole colour and keep one component, so reading all
// three costs three conversions.
DRAW_ROUTINE(F_ColourGetHue) { Real(result, Colour_RGBToHSV(Colour(args, 0)).h); }
DRAW_ROUTINE(F_ColourGetSaturation) { Real(result, Colour_RGBToHSV(Colour(args, 0)).s); }
DRAW_ROUTINE(F_ColourGetValue) { Real(result, Colour_RGBToHSV(Colour(args, 0)).v); }

DRAW_ROUTINE(F_MakeColourRGB)
{
    const int64_t red = ZqGI32(args, 0), green = ZqGI32(args, 1), blue = ZqGI32(args, 2);
    // The sum is made in 64 bits because a large blue would overflow an int: 40000 * 65536 is
    // 2621440000. Channels aren't limited to 255, so a red of 256 counts as a green of 1. Ordinary
    // input such as 255, 128, 0 gives 255 + 32768 = 33023.
    Real(result, double(red + green * 256 + blue * 65536));
}

DRAW_ROUTINE(F_MakeColourHSV)
{
    const auto [h, s, v] = Floats<3>(args);
    // The three components are packed by Colour_SetHSV first, since the conversion takes them as
    // one value.
    Real(result, Colour_HSVToRGB(Colour_SetHSV(h, s, v)));
}

DRAW_ROUTINE(F_MergeColour)
{
    // Both colours are read here, left to right, before the amount is read inside the call below.
    const uint32_t a = Colour(args, 0), b = Colour(args, 1);
    Real(result, Colour_Merge(a, b, ZqGF(args, 2)));
}

// Draw state and switches.
DRAW_ROUTINE(F_DrawSetColour) { SetDrawColour(Colour(args, 0) & 0xFFFFFF); }
// The mask matches the one in F_DrawSetColour: scripts see 24 bits of colour, and alpha has its
// own pair of built-ins.
DRAW_ROUTINE(F_DrawGetColour) { Real(result, GetDrawColour() & 0xFFFFFF); }
DRAW_ROUTINE(F_DrawSetAlpha) { SetDrawAlpha(ZqGF(args, 0)); }
// The stored alpha counts to 255 while scripts use 0 to 1, so a stored 128 reads back as about
// 0.502. Dividing by a double keeps the fraction.
DRAW_ROUTINE(F_DrawGetAlpha) { Real(result, double(g_DrawAlpha) / 255.0); }
DRAW_ROUTINE(F_DrawSetCirclePrecision) { SetCirclePrecision(ZqGI32(args, 0)); }
DRAW_ROUTINE(F_DrawGetCirclePrecision) { Real(result, GetCirclePrecision()); }
DRAW_ROUTINE(F_DrawEnableDrawEvent) { g_DrawEventsEnabled = ZqGB(args, 0); }
DRAW_ROUTINE(F_DrawEnableSwfAA) { g_SwfAAEnabled = ZqGB(args, 0); }
// Out-of-range levels are pulled to the nearest end, so 1.5 is kept as 1 and -2 as 0, and the
// getter returns the limited value.
DRAW_ROUTINE(F_DrawSetSwfAALevel) { g_SwfAALevel = std::clamp(ZqGF(args, 0), 0.0f, 1.0f); }
DRAW_ROUTINE(F_DrawGetSwfAALevel) { Real(result, g_SwfAALevel); }
DRAW_ROUTINE(F_ShaderEnableCornerId) { g_CornerIdsEnabled = ZqGB(args, 0); }

// Unlike the other enable switches here, this one also writes a result, -1, whatever the flag was.
DRAW_ROUTINE(F_DrawEnableSkeletonBlendModes)
{
    g_SkeletonBlendModesEnabled = ZqGB(args, 0);
    Real(result, -1);
}

DRAW_ROUTINE(F_DrawGetEnableSkeletonBlendModes) { Real(result, g_SkeletonBlendModesEnabled ? 1 : 0); }

// Clearing and reading pixels.
DRAW_ROUTINE(F_DrawClear) { DrawClear(Colour(args, 0) | 0xFF000000u); }

DRAW_ROUTINE(F_DrawClearAlpha)
{
    // Alpha goes to the renderer as a separate number here, whereas F_DrawClear forces the top
    // byte to 255 for an opaque clear.
    const uint32_t colour = Colour(args, 0);
    DrawClearAlpha(colour, ZqGF(args, 1));
}

// The pixel under a room position of the view being drawn, 0 when it cannot be read.
uint32_t PixelAt(const RValue* args)
{
    // The position is read before the hook is tested, so a wrong argument is still reported when
    // no pixel can be read.
    const auto [x, y] = Floats<2>(args);
    int px = 0, py = 0;
    // The conversion is reached through a hook that may be unfilled; then both pixel built-ins
    // return 0.
    if (!g_RoomWindowHooks.roomToWindow)
        return 0;
    // The screen is read in window pixels, so the room position must first go through the current
    // view's mapping.
    g_RoomWindowHooks.roomToWindow(g_ViewCurrent, x, y, &px, &py);
    return ReadScreenPixel(px, py);
}

DRAW_ROUTINE(F_DrawGetPixel) { Real(result, PixelAt(args) & 0xFFFFFF); }
// Keeps all 32 bits, where draw_getpixel cuts the top byte. The value is unsigned, so a set top
// bit doesn't make the result negative: 0xFF000000 gives 4278190080.
DRAW_ROUTINE(F_DrawGetPixelExt) { Real(result, PixelAt(args)); }

// Shapes.
DRAW_ROUTINE(F_DrawPoint)
{
    const auto [x, y] = Floats<2>(args);
    DrawPoint(x, y);
}

DRAW_ROUTINE(F_DrawPointColour)
{
    const auto [x, y] = Floats<2>(args);
    DrawPointColour(x, y, Colour(args, 2));
}

DRAW_ROUTINE(F_DrawLine)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    DrawLine(x1, y1, x2, y2);
}

DRAW_ROUTINE(F_DrawLineColour)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    // The declarators run left to right, which puts the two end colours in argument order; as
    // arguments of the call their order would be open.
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    DrawLineColour(x1, y1, x2, y2, c1, c2);
}

DRAW_ROUTINE(F_DrawLineWidth)
{
    const auto [x1, y1, x2, y2, w] = Floats<5>(args);
    DrawLineWidth(x1, y1, x2, y2, w);
}

DRAW_ROUTINE(F_DrawLineWidthColour)
{
    const auto [x1, y1, x2, y2, w] = Floats<5>(args);
    const uint32_t c1 = Colour(args, 5), c2 = Colour(args, 6);
    DrawLineWidthColour(x1, y1, x2, y2, w, c1, c2);
}

DRAW_ROUTINE(F_DrawRectangle)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    DrawRectangle(x1, y1, x2, y2, ZqGB(args, 4));
}

DRAW_ROUTINE(F_DrawRectangleColour)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    // One colour per corner, handed on in the order the script gave them; the outline flag follows
    // at index 8.
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5), c3 = Colour(args, 6), c4 = Colour(args, 7);
    DrawRectangleColour(x1, y1, x2, y2, c1, c2, c3, c4, ZqGB(args, 8));
}

DRAW_ROUTINE(F_DrawRoundRect)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    // The plain round rectangles use a fixed corner size of 10 by 10; the ext versions take both
    // numbers from the script.
    DrawRoundRect(x1, y1, x2, y2, 10, 10, ZqGB(args, 4));
}

DRAW_ROUTINE(F_DrawRoundRectColour)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    DrawRoundRectColour(x1, y1, x2, y2, 10, 10, c1, c2, ZqGB(args, 6));
}

DRAW_ROUTINE(F_DrawRoundRectExt)
{
    // From here on only padded.values may be read, as args can be shorter than seven.
    const PaddedArgs padded(args, argc, 7);
    const auto [x1, y1, x2, y2, rx, ry, outline] = Floats<7>(padded.values);
    // The outline came in with the floats, so anything above zero turns it on: 0.25 does, -1
    // doesn't. F_DrawTriangle applies the same test, while the other shapes leave the decision to
    // ZqGB.
    DrawRoundRect(x1, y1, x2, y2, rx, ry, outline > 0);
}

DRAW_ROUTINE(F_DrawRoundRectColourExt)
{
    const PaddedArgs padded(args, argc, 9);
    const auto [x1, y1, x2, y2, rx, ry] = Floats<6>(padded.values);
    // Indexes 6 to 8 lie behind the six coordinates and radii, and are read from the padded copy
    // for the same reason as those.
    const uint32_t c1 = Colour(padded.values, 6), c2 = Colour(padded.values, 7);
    DrawRoundRectColour(x1, y1, x2, y2, rx, ry, c1, c2, ZqGB(padded.values, 8));
}

DRAW_ROUTINE(F_DrawTriangle)
{
    const auto [x1, y1, x2, y2, x3, y3, outline] = Floats<7>(args);
    DrawTriangle(x1, y1, x2, y2, x3, y3, outline > 0);
}

DRAW_ROUTINE(F_DrawTriangleColour)
{
    const auto [x1, y1, x2, y2, x3, y3] = Floats<6>(args);
    const uint32_t c1 = Colour(args, 6), c2 = Colour(args, 7), c3 = Colour(args, 8);
    DrawTriangleColour(x1, y1, x2, y2, x3, y3, c1, c2, c3, ZqGB(args, 9));
}

DRAW_ROUTINE(F_DrawCircle)
{
    const auto [x, y, r] = Floats<3>(args);
    DrawCircle(x, y, r, ZqGB(args, 3));
}

DRAW_ROUTINE(F_DrawCircleColour)
{
    const auto [x, y, r] = Floats<3>(args);
    const uint32_t c1 = Colour(args, 3), c2 = Colour(args, 4);
    DrawCircleColour(x, y, r, c1, c2, ZqGB(args, 5));
}

DRAW_ROUTINE(F_DrawEllipse)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    DrawEllipse(x1, y1, x2, y2, ZqGB(args, 4));
}

DRAW_ROUTINE(F_DrawEllipseColour)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    DrawEllipseColour(x1, y1, x2, y2, c1, c2, ZqGB(args, 6));
}

DRAW_ROUTINE(F_DrawArrow)
{
    const auto [x1, y1, x2, y2, size] = Floats<5>(args);
    DrawArrow(x1, y1, x2, y2, size);
}

DRAW_ROUTINE(F_DrawButton)
{
    const auto [x1, y1, x2, y2] = Floats<4>(args);
    DrawButton(x1, y1, x2, y2, ZqGB(args, 4));
}

DRAW_ROUTINE(F_DrawHealthbar)
{
    const auto [x1, y1, x2, y2, amount] = Floats<5>(args);
    const uint32_t back = Colour(args, 5), low = Colour(args, 6), high = Colour(args, 7);
    const int direction = ZqGI32(args, 8);
    const bool showBack = ZqGB(args, 9), showBorder = ZqGB(args, 10);
    // The script gives two bar colours but the drawer takes three, so the middle one is an even
    // blend of low and high.
    DrawHealthBar(x1, y1, x2, y2, amount, back, low, Colour_Merge(low, high, 0.5f), high, direction, showBack, showBorder);
}

DRAW_ROUTINE(F_DrawPath)
{
    CPath* path = PathGet(ZqGI32(args, 0));
    // An unknown path is reported before the remaining arguments are looked at, and nothing is
    // drawn.
    if (path == nullptr) {
        RuntimeError("Trying to drawn non-existing path.");
        return;
    }
    // Reading starts at index 1 because the path id is argument 0. The position is read even for
    // an absolute path, so it must be a valid number in both cases.
    const auto [x, y] = Floats<2>(args, 1);
    // An absolute path keeps its own room coordinates, so the given position is replaced by 0, 0.
    if (ZqGB(args, 3))
        PathDraw(path, 0, 0, true);
    else
        PathDraw(path, x, y, false);
}

// User primitives.
DRAW_ROUTINE(F_DrawPrimitiveBegin) { PrimitiveBegin(ZqGI32(args, 0), -1); }

DRAW_ROUTINE(F_DrawPrimitiveBeginTexture)
{
    // The kind is read on its own line so that it comes before the texture. The plain begin passes
    // -1 in the texture's place.
    const int kind = ZqGI32(args, 0);
    PrimitiveBegin(kind, ArgAsPointerOrNumber(args, 1));
}

DRAW_ROUTINE(F_DrawPrimitiveEnd) { PrimitiveEnd(); }

DRAW_ROUTINE(F_DrawVertex)
{
    const auto [x, y] = Floats<2>(args);
    PrimitiveVertex(x, y);
}

DRAW_ROUTINE(F_DrawVertexColour)
{
    const auto [x, y] = Floats<2>(args);
    // Colour before alpha, as in the argument list; F_DrawVertexTextureColour does the same two
    // places later.
    const uint32_t colour = Colour(args, 2);
    PrimitiveVertexColour(x, y, colour, ZqGF(args, 3));
}

DRAW_ROUTINE(F_DrawVertexTexture)
{
    const auto [x, y, u, v] = Floats<4>(args);
    PrimitiveVertexTexture(x, y, u, v);
}

DRAW_ROUTINE(F_DrawVertexTextureColour)
{
    const auto [x, y, u, v] = Floats<4>(args);
    const uint32_t colour = Colour(args, 4);
    PrimitiveVertexTextureColour(x, y, u, v, colour, ZqGF(args, 5));
}

#undef DRAW_ROUTINE

// Every built-in with colour in its name is listed under both spellings with the same routine, so
// a new one needs two rows.
constexpr BuiltinRoutine kDrawRoutines[] = {
    {"colour_get_red", F_ColourGetRed},
    {"color_get_red", F_ColourGetRed},
    {"colour_get_green", F_ColourGetGreen},
    {"color_get_green", F_ColourGetGreen},
    {"colour_get_blue", F_ColourGetBlue},
    {"color_get_blue", F_ColourGetBlue},
    {"colour_get_hue", F_ColourGetHue},
    {"color_get_hue", F_ColourGetHue},
    {"colour_get_saturation", F_ColourGetSaturation},
    {"color_get_saturation", F_ColourGetSaturation},
    {"colour_get_value", F_ColourGetValue},
    {"color_get_value", F_ColourGetValue},
    {"make_colour_rgb", F_MakeColourRGB},
    {"make_color_rgb", F_MakeColourRGB},
    {"make_colour_hsv", F_MakeColourHSV},
    {"make_color_hsv", F_MakeColourHSV},
    {"merge_colour", F_MergeColour},
    {"merge_color", F_MergeColour},
    {"draw_set_colour", F_DrawSetColour},
    {"draw_set_color", F_DrawSetColour},
    {"draw_get_colour", F_DrawGetColour},
    {"draw_get_color", F_DrawGetColour},
    {"draw_set_alpha", F_DrawSetAlpha},
    {"draw_get_alpha", F_DrawGetAlpha},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes},
    {"shader_enable_corner_id", F_ShaderEnableCornerId},
    {"draw_clear", F_DrawClear},
    {"draw_clear_alpha", F_DrawClearAlpha},
    {"draw_getpixel", F_DrawGetPixel},
    {"draw_getpixel_ext", F_DrawGetPixelExt},
    {"draw_point", F_DrawPoint},
    {"draw_point_colour", F_DrawPointColour},
    {"draw_point_color", F_DrawPointColour},
    {"draw_line", F_DrawLine},
    {"draw_line_colour", F_DrawLineColour},
    {"draw_line_color", F_DrawLineColour},
    {"draw_line_width", F_DrawLineWidth},
    {"draw_line_width_colour", F_DrawLineWidthColour},
    {"draw_line_width_color", F_DrawLineWidthColour},
    {"draw_rectangle", F_DrawRectangle},
    {"draw_rectangle_colour", F_DrawRectangleColour},
    {"draw_rectangle_color", F_DrawRectangleColour},
    {"draw_roundrect", F_DrawRoundRect},
    {"draw_roundrect_colour", F_DrawRoundRectColour},
    {"draw_roundrect_color", F_DrawRoundRectColour},
    {"draw_roundrect_ext", F_DrawRoundRectExt},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt},
    {"draw_triangle", F_DrawTriangle},
    {"draw_triangle_colour", F_DrawTriangleColour},
    {"draw_triangle_color", F_DrawTriangleColour},
    {"draw_circle", F_DrawCircle},
    {"draw_circle_colour", F_DrawCircleColour},
    {"draw_circle_color", F_DrawCircleColour},
    {"draw_ellipse", F_DrawEllipse},
    {"draw_ellipse_colour", F_DrawEllipseColour},
    {"draw_ellipse_color", F_DrawEllipseColour},
    {"draw_arrow", F_DrawArrow},
    {"draw_button", F_DrawButton},
    {"draw_healthbar", F_DrawHealthbar},
    {"draw_path", F_DrawPath},
    {"draw_primitive_begin", F_DrawPrimitiveBegin},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture},
    {"draw_primitive_end", F_DrawPrimitiveEnd},
    {"draw_vertex", F_DrawVertex},
    {"draw_vertex_colour", F_DrawVertexColour},
    {"draw_vertex_color", F_DrawVertexColour},
    {"draw_vertex_texture", F_DrawVertexTexture},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour},
};

} // namespace

BuiltinRoutines Draw_Routines()
{
    // The table has static storage duration, so it outlives the call whatever BuiltinRoutines
    // keeps of it.
    return kDrawRoutines;
}
