#pragma once
// Vector sprite payloads (the bytes of a ".zqs" file, and of an SPRT vector entry after its page
// entries): items of tessellated shapes and bitmaps, frames of display objects, and run-coded
// collision masks. Points and matrices are in twips (1/20 pixel); so are the bounds written here.
#include <array>
#include <cstdint>
#include <vector>

namespace tools {

struct VectorFill
{
    int32_t type = 1; // 1 solid, 2 gradient, 3 bitmap, others write no further words
    uint32_t colour = 0xFFFFFFFFu; // solid: red in the low byte, alpha in the high byte
    int32_t kind = 0;              // gradient: 0 linear, 1 radial; bitmap: 0 and 2 repeat
    int32_t pageEntry = -1;        // gradient, from version 8
    int32_t bitmapId = 0;
    std::array<float, 9> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5
    std::vector<std::pair<int32_t, uint32_t>> stops;            // ratio 0..255, colour
};

struct VectorMesh
{
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
    std::vector<float> fillPoints; // x, y pairs
    std::vector<uint32_t> edges;
    std::vector<uint32_t> fillTriangles;
    std::vector<float> linePoints;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fillFringeEdges;
    std::vector<float> fillFringeDirections;
    std::vector<uint32_t> lineFringeEdges;
    std::vector<float> lineFringeDirections;
};

struct VectorSubshape
{
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorMesh> meshes;
};

struct VectorItem
{
    int32_t type = 1; // 1 shape, 2 bitmap
    int32_t id = 0;
    std::vector<VectorSubshape> subshapes;
    // Bitmaps: before version 8 the three data blocks, from version 8 a page-entry index.
    int32_t format = 6;
    int32_t width = 0, height = 0;
    int32_t pageEntry = -1;
    std::vector<uint8_t> block1, block2, block3;
};

struct VectorObject
{
    int32_t kind = 1;
    int32_t item = 0;
    int32_t depth = 1;
    int32_t clipDepth = 0;
    std::array<int32_t, 4> multiply = {256, 256, 256, 256}; // for colour bytes red, green, blue, alpha
    std::array<int32_t, 4> add = {0, 0, 0, 0};
    std::array<float, 4> bounds = {0, 0, 0, 0}; // minimum x, maximum x, minimum y, maximum y
    std::array<float, 9> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct VectorFrame
{
    std::array<float, 4> bounds = {0, 0, 0, 0};
    std::vector<VectorObject> objects;
};

struct VectorPayload
{
    int32_t version = 8;
    std::vector<uint8_t> jpegTables;
    std::vector<VectorItem> items;
    std::vector<VectorFrame> frames;
    std::array<float, 4> bounds = {0, 0, 0, 0}; // minimum x, maximum x, minimum y, maximum y
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks; // width x height bytes each, 0 or 1; written as runs

    std::vector<uint8_t> Build() const;
};

// A shape item of one subshape with one fill and one mesh of the triangles of a polygon given by
// its corners (x, y pairs in twips, convex, in order).
VectorItem ConvexShape(int32_t id, const VectorFill& fill, const std::vector<float>& corners);
// The rectangle's four corners in twips, for ConvexShape.
std::vector<float> RectCorners(float left, float top, float right, float bottom);

} // namespace tools
