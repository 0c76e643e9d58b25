#pragma once
// Skeleton sprites: the skeleton data, atlas and page textures a sprite of kind 2 holds, and its
// drawing.
#include <cstddef>
#include <cstdint>

class CInstance;
class CSprite;
struct ChunkReader;
class CSkeletonInstance;
struct SkAtlas;
struct SkAtlasPage;
struct SkBounds;
struct SkClipping;
struct SkJsonReader;
struct SkSkeleton;
struct SkSkeletonData;

class CSkeletonSprite
{
public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite() { Destroy(); }
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // From a sprite entry's payload, whose lengths the caller has checked against the chunk. The
    // texts are de-scrambled in place. One page: its image follows the atlas text. Page list:
    // pageCount records (width, height, size, image) follow it.
    void LoadFromData(uint8_t* json, int jsonLength, int atlasLength, int imageSize, int pageWidth, int pageHeight);
    void LoadFromData(uint8_t* json, int jsonLength, int atlasLength, int pageCount);
    // The skeleton files beside a ".json" path; false when they do not make a skeleton.
    bool LoadFromFiles(const char* path);
    bool IsValid() const;
    void Destroy();

    // The atlas pages the skeleton draws from, and the texture of each (-1 without a page).
    int GetAtlasPageCount() const;
    int GetAtlasTexture(int page) const;
    bool GetPremultiplied() const { return m_premultiplied; }
    SkSkeletonData* GetSkeletonData() const { return m_data; }
    SkAtlas* GetAtlas() const { return m_atlas; }

    // Drawing.
    void DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha);
    void Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
              float angle, uint32_t colour, float alpha, CInstance* inst);
    void DrawInstanceCopy(CSkeletonInstance* source, const char* animation, const char* skin, float frame, float x,
                          float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, int sprite);
    void DrawSkeleton(SkSkeleton* skeleton, uint32_t colour, float alpha);
    // Appends to the ds list the slots whose attachment holds (px, py), topmost first, with the
    // instance's skeleton posed at the frame and transform.
    bool FindSlotsAtPoint(CInstance* inst, float frame, float x, float y, float xscale, float yscale, float angle,
                          float px, float py, int list);

private:
    SkJsonReader* m_reader = nullptr;
    SkSkeletonData* m_data = nullptr;
    SkAtlas* m_atlas = nullptr;
    SkClipping* m_clipper = nullptr;
    bool m_premultiplied = false;
};

// The bounding-box extent and polygons as lines in the draw colour.
void DrawSkeletonBounds(SkBounds* bounds);

// Reads the skeleton payload at a file offset into a new skeleton of the sprite; false (after
// reporting through the chunk) when its lengths run past the chunk. An invalid skeleton is
// reported under name and kept; name must not lie in the image, whose payload texts are
// de-scrambled where they lie.
bool Skeleton_LoadPayload(CSprite* sprite, const ChunkReader& chunk, size_t at, const char* name);

// Undoes (and makes) the scrambling of a skeleton payload's texts: a running key over the text's
// own length, so applying it twice gives the text back.
void Skeleton_Descramble(uint8_t* bytes, size_t length);

// Hands the skeleton runtime the memory manager as its allocator.
void Skeleton_UseMemoryManager();
// The instance whose skeleton is being drawn or measured, or null.
extern CInstance* g_pSkeletonDrawInstance;
// Skeleton slots draw with their own blend modes (draw_enable_skeleton_blendmodes).
extern bool g_SkeletonBlendModesEnabled;

// The atlas pages of a sprite's skeleton (0 for a sprite without one) and the texture index of
// one page.
int SkeletonSprite_AtlasPageCount(int sprite);
int SkeletonSprite_GetAtlasTexture(int sprite, int page);
