// Texture built-ins: sizes and coordinates of textures and page entries, preloading, priority
// and the scale at which later PNG pages decode.
#include "gfx/Function_Texture.h"

#include "gfx/Image_Decode.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

namespace {

// Script routines for textures, listed in a name table that Texture_Routines hands out. Most of
// them pass a texture value straight on to the texture code, while the global scale is checked
// here and stored in g_TextureGlobalScale. For texture_get_uvs the script value is first resolved
// to a page entry, TexturePageEntry_GetUVs works out eight numbers from it, and
// TexturePageEntry_UVsResult wraps them in a script array.
#define TEXTURE_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

TEXTURE_ROUTINE(F_TextureGetWidth)
{
    RValue_SetReal(&result, TextureGetUMax(ArgAsPointerOrNumber(args, 0)));
}

TEXTURE_ROUTINE(F_TextureGetHeight)
{
    RValue_SetReal(&result, TextureGetVMax(ArgAsPointerOrNumber(args, 0)));
}

TEXTURE_ROUTINE(F_TextureGetUVs)
{
    TexturePageEntry_UVsResult(result, TexturePageEntry_FromScriptValue(ArgAsPointerOrNumber(args, 0)));
}

TEXTURE_ROUTINE(F_TexturePreload)
{
    (void)result;
    TextureGetEntry(ArgAsPointerOrNumber(args, 0));
}

TEXTURE_ROUTINE(F_TextureSetPriority)
{
    (void)result;
    TextureSetPriority(ArgAsPointerOrNumber(args, 0), ZqGF(args, 1));
}

TEXTURE_ROUTINE(F_TextureGlobalScale)
{
    (void)result;
    const int32_t scale = ZqGI32(args, 0);
    // Both tests are needed: 0 & -1 is 0, so zero would pass the bit test alone. 8 & 7 is 0, so 8
    // is accepted; 6 & 5 is 4, so 6 raises the error and the previous scale stays.
    if (scale < 1 || (scale & (scale - 1)) != 0) {
        RuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    g_TextureGlobalScale = scale;
}

#undef TEXTURE_ROUTINE

constexpr BuiltinRoutine kTextureRoutines[] = {
    {"texture_get_width", F_TextureGetWidth},
    {"texture_get_height", F_TextureGetHeight},
    {"texture_preload", F_TexturePreload},
    {"texture_set_priority", F_TextureSetPriority},
    {"texture_global_scale", F_TextureGlobalScale},
    {"texture_get_uvs", F_TextureGetUVs},
};

} // namespace

BuiltinRoutines Texture_Routines()
{
    return kTextureRoutines;
}

void TexturePageEntry_GetUVs(const TexturePageEntry* entry, double uvs[8])
{
    // The defaults go in first, so the early return below still leaves all eight values set.
    const double none[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i)
        uvs[i] = none[i];
    const GR_Texture* page = entry != nullptr ? TextureGet(entry->tp) : nullptr;
    if (page == nullptr || page->width <= 0 || page->height <= 0)
        return;
    const float u = 1.0f / float(page->width), v = 1.0f / float(page->height);
    // Pixels on the page become fractions of its size: on a page 1024 wide, x 256 with cropWidth
    // 128 gives 0.25 on the left and 0.375 on the right.
    uvs[0] = float(entry->x) * u;
    uvs[1] = float(entry->y) * v;
    uvs[2] = float(entry->x + entry->cropWidth) * u;
    uvs[3] = float(entry->y + entry->cropHeight) * v;
    uvs[4] = entry->xoffset;
    uvs[5] = entry->yoffset;
    // A frame of no width in broken data keeps the whole-frame share rather than dividing by 0.
    if (entry->boundingWidth != 0)
        uvs[6] = double(entry->w) / double(entry->boundingWidth);
    if (entry->boundingHeight != 0)
        uvs[7] = double(entry->h) / double(entry->boundingHeight);
}

void TexturePageEntry_UVsResult(RValue& result, const TexturePageEntry* entry)
{
    double uvs[8];
    TexturePageEntry_GetUVs(entry, uvs);
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Sized before the loop, which writes straight into m_elements.
    result.pArray->Resize(8);
    for (int i = 7; i >= 0; --i)
        RValue_SetReal(&result.pArray->m_elements[i], uvs[i]);
}
