#pragma once
// Background assets (the BGND chunk): images on texture pages that legacy room backgrounds,
// background layers and tile maps draw. In version-2 data each one is also a tileset: a grid of
// tiles with animation frames.

#include <cstdint>

class CBitmap32;
struct ChunkReader;
struct TexturePageEntry;

// What a background draws from: its page entry, or else a texture-table index (-1 none).
struct BackgroundImage
{
    const TexturePageEntry* entry;
    int32_t texture;
};

class CBackground
{
public:
    CBackground() = default;
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;
    ~CBackground();

    // Fills the record from its BGND entry (checked by the reader).
    bool LoadFromEntry(const uint8_t* entry, TexturePageEntry* pageEntry, bool tileset);
    void Clear();
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    BackgroundImage GetTPE() const;
    void CreateTexture();
    void FreeTexture();
    void CreateTPE();

    // Drawing through the page entry, else the texture; nothing without either. Angles in degrees.
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
    bool DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha) const;
    bool DrawTiled(float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft, float areaTop,
                   float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    // The tile image drawn for tile t at animation frame f (0: nothing).
    uint32_t TileFrame(int32_t tile, int32_t frame) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_transparent = false;
    bool m_smooth = false;
    bool m_preload = false;
    int32_t m_textureIndex = -1;
    CBitmap32* m_pBitmap = nullptr;
    TexturePageEntry* m_pTPE = nullptr;
    bool m_ownsTPE = false;
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_tileBorderX = 0;
    int32_t m_tileBorderY = 0;
    int32_t m_tileColumns = 0;
    int32_t m_framesPerTile = 0;
    int32_t m_tileCount = 0;
    int64_t m_frameTime = 0;
    const uint8_t* m_pFrames = nullptr; // tile count x frames per tile words in the game data
};

// Background_Load, Background_Init and Background_InitTextures (below) fill and empty the table.
// True when the index names a background of the table.
bool BackgroundExists(int32_t index);
// The background of an index, or null.
CBackground* GetBackground(int32_t index);
CBackground* Background_Data(int32_t index);
int32_t Background_Number();
int32_t Background_FindByName(const char* name);
const char* Background_GetName(int32_t index);
void Background_Shutdown();
void Background_FreeAll();

// The BGND chunk's reader, and the empty background table before a game is read.
bool Background_Load(const ChunkReader& chunk);
void Background_Init();
// Once the renderer runs: the backgrounds' textures.
void Background_InitTextures();
