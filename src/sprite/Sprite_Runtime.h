#pragma once
// Sprites made while a game runs: the load options every file loader takes, the file access the
// runner lends the sprite code, and the sprite-table operations behind sprite_add and its kin.
#include <cstddef>
#include <cstdint>

struct SpriteLoadOptions
{
    int imageCount = 1; // frames side by side in the image
    bool precise = false;
    bool transparent = false; // remove the background colour
    bool smooth = false;
    bool preload = false;
    int xOrigin = 0;
    int yOrigin = 0;
    bool keepAlpha = false; // the image's own alpha, without background removal or smoothing
};

// File access of game names: whether a file is in the save area or the game folder, and its
// whole contents from the first of the two that has it (MM_FREE), or null. Tests point it at
// folders of their own.
struct SpriteFileHooks
{
    bool (*exists)(const char* name) = nullptr;
    uint8_t* (*read)(const char* name, size_t* size) = nullptr;
};
extern SpriteFileHooks g_SpriteFiles;

// What travels with a sprite download. Flag bits: 1 precise, 2 transparent, 4 smooth, 8 preload.
struct SpriteLoadRequest
{
    int32_t sprite;
    int32_t imageCount;
    int32_t xOrigin;
    int32_t yOrigin;
    int32_t flags;
};
// Queues an HTTP GET of the address whose completion fills the request's sprite; the request
// (malloc) then belongs to the download. The HTTP layer fills it.
using SpriteDownloadHook = bool (*)(const char* url, SpriteLoadRequest* request);
extern SpriteDownloadHook g_SpriteDownload;

// Instances that show a sprite refresh their boxes after it changed; the resource built-ins fill
// it with Instances_SpriteChanged.
using SpriteChangedHook = void (*)(int32_t index);
extern SpriteChangedHook g_SpriteChanged;

// A new sprite from an image file (or a ".zqs" vector file): its index, or -1 when the file is
// missing or cannot be read, in which case the table is left as it was. An http or https address
// answers the new, empty sprite at once and fills it when the download completes.
int32_t Sprite_Add(const char* name, int imageCount, bool precise, bool transparent, bool smooth, bool preload,
                   int xOrigin, int yOrigin);
// Reloads the sprite at index from an image file; false when the index is outside the table or
// the file is missing or cannot be read.
bool Sprite_Replace(int32_t index, const char* name, int imageCount, bool precise, bool transparent, bool smooth,
                    bool preload, int xOrigin, int yOrigin);
// Makes target a copy of source; false when either is outside the table or source is empty.
bool Sprite_Assign(int32_t target, int32_t source);
// A new sprite copied from index, with textures and page entries of its own; -1 for no sprite.
int32_t Sprite_Duplicate(int32_t index);
// For native extensions, which queue the download themselves: appends an empty sprite, writes its
// index to outIndex and answers a new request for it (malloc, freed with the download).
SpriteLoadRequest* Sprite_AddAsyncRequest(int32_t* outIndex, int xOrigin, int yOrigin, int imageCount, int flags);
// Remakes the sprite at index as a 64 x 64 filled circle in the draw colour; the index, or -1
// when there is no sprite there or no surface could be drawn into.
int32_t Sprite_MakePlaceholder(int32_t index);
