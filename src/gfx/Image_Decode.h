#pragma once
// Image decoders: the engine's page formats "fioq" and "2zoq", PNG, JPEG and GIF. Every decoder
// answers rows from the top, no gap between rows, 4 bytes per pixel: red, green, blue, alpha.
// Every decoder is bounded by its blob and by the size its header declares: damaged input fails
// (null), it is never read or written past.
#include <cstdint>

// Widest and tallest image any decoder accepts; larger ones fail as damaged.
constexpr int IMAGE_MAX_SIDE = 16384;

// "fioq" and "2zoq": a memory-manager block the caller frees with MM_FREE, or null (width and
// height then left alone).
uint8_t* Texture_DecodeQoif(const uint8_t* blob, uint32_t size, int* width, int* height);
// The outer header's 16-bit width and height; checks nothing but the blob's length.
bool Texture_GetQoifSize(const uint8_t* blob, uint32_t size, int* width, int* height);

// PNG through the one process-wide cache: the pixels belong to the cache and stay valid until
// Texture_FreePNGCache. Null with width and height -1 on failure.
uint8_t* Texture_ReadPNG(const uint8_t* blob, uint32_t size, int* width, int* height, bool allowScaling);
bool Texture_GetPNGSize(const uint8_t* blob, uint32_t size, int* width, int* height);
int Texture_FreePNGCache();
// Hands the cached pixels to the caller (a memory-manager block), so that the cache can be freed
// without a copy; null when there is no cache.
uint8_t* Texture_TakePNGCachePixels();

// GIF (first frame) and JPEG: memory-manager blocks the caller frees with MM_FREE, or null.
uint8_t* ReadGIF(const uint8_t* blob, uint32_t size, int* width, int* height);
uint8_t* ReadJPEG(const uint8_t* blob, uint32_t size, int* width, int* height);

// Box-filters source into destination (which may be the same buffer) at half size.
void HalfTextureRGBA(int destWidth, int destHeight, uint8_t* dest, int sourceWidth, int sourceHeight, const uint8_t* source);

// How many times PNG pages may be halved when their caller allows it (texture_global_scale).
extern int32_t g_TextureGlobalScale;
