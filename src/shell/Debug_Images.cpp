// Item 18: textures and surfaces read back as RGBA bytes for the editor.
#include "shell/Debug_Items.h"

#include "core/Memory_Manager.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "shell/Debug_Server.h"
#include "vm/Debug_Reply.h"

// Reads pairs of an id and a kind, finds the texture behind each, reads its pixels from the device
// and sends them after a short header. A surface is first turned into its texture, so both kinds
// share one path. An image that cannot be read gets a single -1 and the loop goes on to the next.
void Debug_WriteImages(DebugReply& reply, DebugRequest& request)
{
    const int32_t count = request.I32();
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count && !request.Failed(); ++i) {
        const int32_t id = request.I32();
        const bool isTexture = request.U32() != 0;
        if (request.Failed())
            return;
        // Surface 3 drawn on texture 12 is answered as 12 and 3; texture 12 asked for directly is
        // answered as 12 and -1.
        const int32_t textureIndex = isTexture ? id : SurfaceGetTexture(id);
        const int32_t surfaceId = isTexture ? -1 : id;
        GR_Texture* texture = nullptr;
        uint8_t* pixels = nullptr;
        // The graphics device belongs to the main thread: the debugger's own thread answers as
        // without a device.
        if (textureIndex >= 0 && GraphicsHasDevice() && !Debug_OnDebuggerThread()) {
            // Vertices still waiting in the builder are flushed before the read, so that drawing
            // already issued shows in the pixels.
            FlushVerts();
            texture = TextureGet(textureIndex);
            if (texture != nullptr)
                pixels = GetTextureRegionData(texture, 0, 0, texture->width, texture->height);
        }
        // Non-null pixels imply a non-null texture, so the size can be read below without another
        // check.
        if (pixels == nullptr) {
            reply.I32(-1);
            continue;
        }
        const uint32_t bytes = uint32_t(texture->width) * uint32_t(texture->height) * 4;
        reply.I32(textureIndex);
        reply.I32(surfaceId);
        reply.U32(uint32_t(texture->width));
        reply.U32(uint32_t(texture->height));
        reply.U32(bytes);
        reply.Raw(pixels, bytes);
        MM_FREE(pixels);
    }
}
