#pragma once
// A nine-slice description: four margins cut a frame into a 3 x 3 grid whose corners keep their
// size while the edges and the centre stretch or tile. Scripts read and change it through its
// properties; one object may serve several sprites.
#include "vm/ZqObjectBase.h"

#include <cstdint>

class CSprite;

// Where a frame's kept pixels lie: trim offset inside the untrimmed frame, kept size, position and
// size of its page.
struct NineSliceFrameImage
{
    int texture = -1;
    float trimX = 0, trimY = 0, keptW = 0, keptH = 0, pageX = 0, pageY = 0, pageW = 1, pageH = 1;
};
// False when the frame has no page entry or its texture does not exist.
bool NineSlice_FindFrameImage(const CSprite* sprite, int frame, NineSliceFrameImage* out);

// Lets the shared prototype go, so that the next object builds it again with the variable ids of
// the game being read.
void NineSlice_ForgetPrototype();

enum : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_BLANK_REPEAT = 3, // the cell's image once at its own size
    NINESLICE_HIDE = 4,
    NINESLICE_MODE_COUNT = 5,
};

// Tile mode slots: the left, top, right and bottom edges, then the centre.
enum : int32_t { NINESLICE_LEFT = 0, NINESLICE_TOP = 1, NINESLICE_RIGHT = 2, NINESLICE_BOTTOM = 3, NINESLICE_CENTRE = 4 };

class CNineSliceData : public ZqObjectBase
{
public:
    CNineSliceData();
    ~CNineSliceData() override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    // A new object with the same margins, flag and modes, its layout stale.
    CNineSliceData* Copy() const;
    void BuildLayout(float width, float height, int frame, CSprite* sprite);
    void AddVertex(float x, float y, float u, float v);
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int frame,
              CSprite* sprite, bool originIgnored);
    void DrawCached(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite, bool originIgnored);
    bool AllStretch() const;

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    bool m_enabled = false;
    int32_t m_tileModes[NINESLICE_MODE_COUNT] = {0, 0, 0, 0, 0};
    bool m_layoutStale = true;
    float m_cachedWidth = 0;
    float m_cachedHeight = 0;
    int32_t m_cachedSprite = -1;
    int32_t m_cachedFrame = -1;
    float m_originOffsetX = 0;
    float m_originOffsetY = 0;
    int32_t m_vertexCapacity = 0;
    int32_t m_vertexCount = 0;
    float* m_positions = nullptr; // x, y pairs
    float* m_uvs = nullptr;       // u, v pairs
};
