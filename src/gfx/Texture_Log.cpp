/*
 * Prints a console line when a texture is flushed or unpacked, with its group, index and size.
 * Both entry points go through LogTexture, which finds the group by searching the group page
 * lists. A grouped texture is printed whatever the debug level, so a caller wanting silence at
 * level 0 must test it first.
 */
#include "gfx/Texture_Log.h"

#include "core/Console.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Textures.h"

int32_t g_TextureDebugLevel = 0;

namespace {

void LogTexture(const GR_Texture* texture, const char* what)
{
    if (texture == nullptr || texture->textureIndex == -1)
        return;
    const int32_t index = texture->textureIndex;
    // The size of what the device holds, which a decoder may have scaled down.
    const GR_TextureObjects* objects = texture->pObjects;
    const int32_t width = objects != nullptr ? objects->width : texture->width;
    const int32_t height = objects != nullptr ? objects->height : texture->height;
    const TextureGroup* group = TextureGroupOfTexture(index);
    // A group may have no name, and %s needs a valid string, hence the empty text.
    if (group != nullptr)
        g_pErrorConsole->Printf("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                                group->name != nullptr ? group->name : "", index, width, height);
    else if (g_TextureDebugLevel >= 2)
        g_pErrorConsole->Printf("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, index,
                                width, height);
}

} // namespace

void TextureLogFlushed(const GR_Texture* texture)
{
    LogTexture(texture, "flushed");
}

void TextureLogUnpacked(const GR_Texture* texture)
{
    LogTexture(texture, "unpacked");
}
