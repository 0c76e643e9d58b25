#pragma once
// The shapes of a vector sprite: items (tessellated shapes and bitmaps) and frames of display
// objects that place them, all as read from a vector payload. Coordinates of points and matrices
// are in twips (1/20 pixel); bounds are in pixels.
#include <cstdint>
#include <memory>
#include <vector>

// The bytes the masks of one file's vector sprites may take together, one byte a pixel: every
// vector sprite of a game data file, or the one of a vector sprite file. Masks are stored as runs
// that each stand for up to 128 bytes, so a payload of a few megabytes can ask for gigabytes, and
// a file of a few such payloads for their sum.
constexpr uint64_t kVectorMaskBytesLimit = uint64_t(1) << 30;

enum : int32_t {
    SWF_ITEM_SHAPE = 1,
    SWF_ITEM_BITMAP = 2,
};

enum : int32_t {
    SWF_FILL_SOLID = 1,
    SWF_FILL_GRADIENT = 2,
    SWF_FILL_BITMAP = 3,
};

struct SwfMesh
{
    std::vector<float> fillPoints;      // x, y pairs
    std::vector<uint16_t> edges;        // index pairs, kept
    std::vector<uint16_t> fillTriangles; // index triples into the fill points
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringeEdges;
    std::vector<float> fillFringeDirections; // one x, y pair per fill point from the first
    std::vector<uint16_t> lineFringeEdges;
    std::vector<float> lineFringeDirections;
    int32_t unused = 0;
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
};

struct SwfGradientStop
{
    int32_t ratio;
    uint32_t colour;
};

struct SwfFill
{
    int32_t type = 0;
    uint32_t colour = 0; // solid: bytes c0..c3, c3 alpha
    int32_t kind = 0;    // gradient: 0 linear, 1 radial; bitmap: 0 and 2 repeat
    int32_t pageEntry = -1;
    float matrix[16] = {};
    std::vector<SwfGradientStop> stops;
    int32_t texture = -1; // made for a gradient at load
    int32_t bitmapId = 0;
    int32_t bitmapItem = -1; // index of the bitmap item, -1 when not found
};

struct SwfSubshape
{
    std::vector<SwfMesh> meshes;
    std::vector<std::unique_ptr<SwfFill>> fills; // null for a fill type that is not known
    std::vector<uint32_t> lineColours;
};

struct SwfItem
{
    int32_t type = 0;
    int32_t id = 0;
    // Shapes.
    int32_t kept[4] = {};
    std::vector<SwfSubshape> subshapes;
    // Bitmaps.
    int32_t texture = -1;
    int32_t pageEntry = -1;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // the decoded image, bytes red, green, blue, alpha
};

struct SwfObject
{
    int32_t kind = 0; // 0 draws nothing
    int32_t item = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0; // above 0: a mask for the following objects up to that depth
    int32_t multiply[4] = {256, 256, 256, 256}; // for colour bytes c0..c3, 256 = 1
    int32_t add[4] = {};
    float bounds[4] = {};
    float matrix[16] = {};
};

struct SwfFrame
{
    float bounds[4] = {};
    std::vector<SwfObject> objects;
};

struct SwfData
{
    int32_t unused = 0;
    int32_t frameCount = 0;
    float bounds[4] = {}; // minimum x, maximum x, minimum y, maximum y
    std::vector<SwfFrame> frames;
};

struct VectorShapes
{
    // Releases the textures made for gradients and embedded bitmaps.
    ~VectorShapes();
    // Gradient textures (linear and radial) and the textures of decoded bitmaps, made once the
    // payload has been read whole.
    void MakeTextures();
    std::vector<SwfItem> items;
    SwfData data;
    int32_t version = 4;
    int32_t pageEntryCount = 0; // the sprite's page entries that fills and bitmaps may name
};

// A gradient fill's colour at a ratio from 0 to 255.
uint32_t GradientColour(const SwfFill& fill, int ratio);
