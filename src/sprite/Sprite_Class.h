#pragma once
// A sprite: frames of one size with an origin, a collision box, optional per-pixel masks and
// nine-slice description, and one of three kinds (bitmap, vector, skeleton). Frames of sprites
// read from the game data point into the loaded image; sprites made at run time hold bitmaps and
// own their textures and page entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBitmap32;
class IBitmapLoader;
class CInstance;
class CNineSliceData;
class CSequence;
class CSkeletonSprite;
class TBitmap;
struct VectorShapes;
struct SwfItem;
struct SwfObject;
struct Matrix;
struct GR_Texture;
class Sprite_GCProxy;
struct ChunkReader;
struct SpriteLoadOptions;
struct TexturePageEntry;

enum : int32_t {
    SPRITE_KIND_BITMAP = 0,
    SPRITE_KIND_VECTOR = 1,
    SPRITE_KIND_SKELETON = 2,
};

enum : int32_t {
    BBOX_MODE_AUTOMATIC = 0,
    BBOX_MODE_FULL = 1,
    BBOX_MODE_MANUAL = 2,
};

// The frame count of a skeleton sprite, whose frames come from its animations.
constexpr int32_t SKELETON_FRAME_COUNT = 0x7fffffff;

// One frame's collision mask: one byte per pixel, row by row, 1 solid.
// A sprite's sequence is read and freed by the sequence folder, which fills this table when it
// is linked in; until then a sprite carries no sequence and keeps the origin of its own entry.
// What sprite_get_info tells of a sprite's sequence: its speed and unit, its messages (each with
// its keyframe's frame, in keyframe order) when it has message keyframes, and one record per
// keyframe of its sprite-frames track when it has one.
struct SpriteSequenceInfo
{
    struct Message
    {
        float frame;
        const char* text; // the sequence's own, valid while it lives
    };
    struct Frame
    {
        float frame, duration;
        int32_t imageIndex;
    };
    double speed = -1.0;
    int32_t speedType = -1;
    bool hasMessages = false;
    std::vector<Message> messages;
    bool hasFrames = false;
    std::vector<Frame> frames;
};

struct SpriteSequenceHooks
{
    // Reads the sequence record at a file offset into a new sequence (never null); originRead is
    // set, with the origin, when the record gave one.
    CSequence* (*read)(const ChunkReader& chunk, size_t entry, bool* originRead, float* xOrigin, float* yOrigin);
    void (*release)(CSequence* sequence);
    void (*describe)(CSequence* sequence, SpriteSequenceInfo* info);
};
extern SpriteSequenceHooks g_SpriteSequenceHooks;

struct SpriteMask
{
    size_t size = 0; // width x height bytes, one a pixel
    uint8_t* bytes = nullptr;
};

class CSprite
{
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Releases everything the sprite holds; playback speed and unit stay.
    void Clear();

    // The frame's texture handle: a page-entry script value, or a texture index for a sprite
    // without page entries; -1 for vector sprites and sprites without frames.
    int64_t GetTexture(int frame) const;
    // The frame's box (left, top, right, bottom) in frame pixels; all 0 for a frame outside the
    // sprite.
    void GetFrameBoundingBox(int frame, float box[4]) const;
    void FreeTextures();
    // A new 32-bit copy of the frame's held bitmap; null for a frame outside the sprite, a sprite
    // that holds no bitmaps, and every sprite not of the bitmap kind.
    TBitmap* GetFrameBitmap(int frame) const;
    // Runs the skeleton's slot search; false for every other kind.
    bool FindSkeletonSlots(CInstance* inst, float x, float y, int list);
    void SetNineSlice(CNineSliceData* nineSlice);
    // Set when the sprite holds nine-slice data whose enabled flag is set.
    bool HasActiveNineSlice() const;

    // From one SPRT entry at a file offset; false (after reporting through the chunk) when the
    // entry does not fit the file. name (null for none) is what the entry's reports call the
    // sprite: a copy, never a text in the image, whose bytes a skeleton payload may change. A
    // vector entry's masks take their bytes from maskBytesLeft, what the file's earlier vector
    // sprites left of kVectorMaskBytesLimit.
    bool LoadFromChunk(const ChunkReader& chunk, size_t entry, const char* name, uint64_t& maskBytesLeft);
    void CreateTextures();
    void CreatePageEntries();

    // Sprites made at run time. Each loader fills the sprite from image bytes or a file (its frames
    // side by side) and makes its textures, page entries, box and masks; false when nothing could
    // be decoded.
    bool LoadStrip(IBitmapLoader* loader, bool transparent, bool smooth, int imageCount, bool keepAlpha);
    bool LoadFromPixels(const uint32_t* pixels, int width, int height, const SpriteLoadOptions& options);
    bool LoadFromPNG(const uint8_t* bytes, uint32_t size, const SpriteLoadOptions& options);
    bool LoadFromJPEG(const uint8_t* bytes, uint32_t size, const SpriteLoadOptions& options);
    bool LoadFromGIF(const uint8_t* bytes, uint32_t size, const SpriteLoadOptions& options);
    bool LoadFromFile(const char* path, const SpriteLoadOptions& options);
    // Downloaded bytes, by their first bytes: JPEG, then GIF, then PNG.
    bool LoadFromImageBytes(const uint8_t* bytes, size_t size, const SpriteLoadOptions& options);
    bool LoadVectorFile(const char* path, int xOrigin, int yOrigin);
    // The vector payload of a ".zqs" file or an SPRT entry; false, keeping nothing of it, when it
    // does not hold together. An embedded image whose decoder fails fatally fails the payload too;
    // its text goes to decoderError when one is given. Masks that together pass maskBytesLeft
    // (null: the payload is the file's one vector sprite, and kVectorMaskBytesLimit is left), or
    // whose memory is not had, fail it with a text for maskError; a payload that loads takes its
    // masks' bytes from maskBytesLeft.
    bool LoadVectorData(const uint8_t* bytes, size_t size, int xOrigin, int yOrigin,
                        std::string* decoderError = nullptr, std::string* maskError = nullptr,
                        uint64_t* maskBytesLeft = nullptr);
    void FreeVectorData();
    void CreateFromBitmap(const TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int xOrigin,
                          int yOrigin, bool keepAlpha);
    void AddFromBitmap(const TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha);
    // Raise a runtime error when either sprite does not hold its own frames.
    void Merge(const CSprite* source);
    void SetAlphaFromSprite(const CSprite* source);
    // A copy of a bitmap sprite's frames, box and flags; the index and name stay.
    void Assign(const CSprite* source);
    // Lets go of page entries shared with the game data, so that own ones can be made.
    void DropSharedEntries();

    // Boxes and masks.
    void CalcBoundingBox();
    void ComputeBoundingRadius();
    void SetBBoxMode(int mode);
    void SetBBox(float left, float top, float right, float bottom);
    // The box relative to the instance position for the scales, before rotation.
    void GetScaledBBox(float out[4], float xscale, float yscale) const;
    void ExpandFileMasks();
    void CreateMasks();
    void FreeMasks();
    void CollisionMask(bool separate, int mode, float left, float top, float right, float bottom, int shape,
                       uint32_t tolerance);
    void BuildMask(const SpriteMask* other, SpriteMask* mask, const CBitmap32* bitmap, int shape, uint32_t tolerance);
    bool ReadBackBitmaps();

    // Per-pixel tests. Boxes are the instances' boxes in room coordinates (left, top, right, bottom).
    bool PreciseCollision(int frame, const float box[4], float x, float y, float xscale, float yscale, float angle,
                          CSprite* other, int otherFrame, const float otherBox[4], float otherX, float otherY,
                          float otherXscale, float otherYscale, float otherAngle);
    bool PreciseCollisionCompat(int frame, const float box[4], float x, float y, float xscale, float yscale, float angle,
                                CSprite* other, int otherFrame, const float otherBox[4], float otherX, float otherY,
                                float otherXscale, float otherYscale, float otherAngle);
    bool CollisionPoint(int frame, int x, int y, float xscale, float yscale, float angle, int px, int py);
    bool CollisionRectangle(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle,
                            float left, float top, float right, float bottom);
    bool CollisionEllipse(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle,
                          float left, float top, float right, float bottom);
    bool CollisionLine(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle, int x1,
                       int y1, int x2, int y2);

    // Drawing into the renderer's open batch.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawSimple(int frame, float x, float y);
    void DrawInstance(CInstance* inst);
    void DrawInstanceSimple(CInstance* inst);
    void DrawPart(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawStretched(int frame, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

    // Vector sprites: the frame at (x, y) drawn through its origin, and tiled over an area.
    void DrawVector(int frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale, float angle,
                    uint32_t colour, float alpha);
    void DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

    // The frame's page entry, or null for a sprite without page entries or a frame without one.
    TexturePageEntry* FrameEntry(int frame) const { return frames ? frames[frame] : nullptr; }
    // The frame's texture index for a sprite without page entries, else -1.
    int FrameTexture(int frame) const { return textures && frame < textureCount ? textures[frame] : -1; }

    int32_t maskCount = 0;
    SpriteMask* masks = nullptr;
    int32_t bitmapCount = 0;
    CBitmap32** bitmaps = nullptr;
    int32_t textureCount = 0;
    int32_t* textures = nullptr;
    TexturePageEntry** frames = nullptr;
    CSkeletonSprite* skeleton = nullptr;
    VectorShapes* vectorShapes = nullptr;
    const uint8_t* fileMasks = nullptr;
    const char* name = nullptr;
    CSequence* sequence = nullptr;
    CNineSliceData* nineSlice = nullptr;
    Sprite_GCProxy* proxy = nullptr;
    int32_t bboxMode = BBOX_MODE_AUTOMATIC;
    float bbox[4] = {0, 0, 0, 0}; // left, top, right, bottom: inclusive frame pixels
    int32_t frameCount = 0;
    int32_t width = 1;
    int32_t height = 1;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    int32_t boundingRadius = 0;
    int32_t ownedEntryCount = 0;
    int32_t index = 0;
    int32_t fileMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedUnit = 0; // 0 frames per second, 1 frames per game frame
    int32_t kind = SPRITE_KIND_BITMAP;
    bool vectorFromData = false;
    bool precise = true;
    bool rotatedRect = false;
    bool masksBuilt = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool separateMasks = true;
    bool ownsEntries = false;

private:
    // The frame position a skeleton sprite is drawn at (see Draw).
    float SkeletonFrame(float frame) const;
    void GetVectorFrameBoundingBox(int frame, float box[4]) const;
    // One display object of a vector frame; colours are four bytes, red first.
    void DrawVectorObject(const SwfObject& object, const Matrix& world, const Matrix& gradient, const uint8_t withAlpha[4],
                          const uint8_t plain[4], bool antiAlias);
    // Every subshape of a shape item through the combined matrix (twips to the view).
    void DrawVectorSubshape(const SwfItem& shape, const Matrix& combined, float fringe, bool antiAlias, bool pageTextured,
                            const Matrix& gradient, const uint8_t withAlpha[4], const uint8_t plain[4],
                            const int32_t multiply[4], const int32_t add[4], GR_Texture* pageTexture, float pageU,
                            float pageV);
    // Textures, page entries, box and masks made again after the frames changed.
    void Refresh();
    void FreeOwnedEntries();
    bool ownsFrameArray = false; // the frames array (not its entries) was made by the chunk reader
};

// What the drawing of an instance reads of it; the instance code fills the hook.
struct SpriteInstanceState
{
    float x, y, xscale, yscale, angle, alpha;
    float imageIndex; // as the instance reports it, before wrapping
    uint32_t blend;
};
using SpriteReadInstanceHook = void (*)(CInstance* inst, SpriteInstanceState* out);
extern SpriteReadInstanceHook g_SpriteReadInstance;

// The pixel-aligned collision option of the game data: collision boxes are whole pixels with
// inclusive right and bottom edges, every collision test reaches one pixel further, and the
// instance pixel test works in whole pixels.
extern bool g_PixelAlignedCollisions;

// x wrapped into [0, n) for n above 0; x itself otherwise.
float WrapFloat(float x, float n);
// A frame index wrapped into 0..count-1 (count above 0).
inline int WrapFrame(int frame, int count)
{
    const int f = frame % count;
    return f < 0 ? f + count : f;
}
