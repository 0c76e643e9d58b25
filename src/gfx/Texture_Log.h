#pragma once
// Log lines for textures made on and released from the device, while texture debug messages
// are asked for.
#include <cstdint>

struct GR_Texture;

// Set by texture_debug_messages: 0 off, 1 textures of texture groups, 2 and above every texture.
extern int32_t g_TextureDebugLevel;

void TextureLogFlushed(const GR_Texture* texture);
void TextureLogUnpacked(const GR_Texture* texture);
