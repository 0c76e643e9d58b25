/*
 * Serialises an in-memory vector sprite into one little-endian byte buffer. Build() walks the
 * payload once, front to back, and the Write helpers append to a shared Words buffer, so the order
 * of calls is the format itself. Lists are preceded by their counts, and the version number
 * decides which optional words appear. Apart from raw byte blocks, everything is written as 4-byte
 * words, and those blocks are padded so that the next word stays aligned. ConvexShape and
 * RectCorners build simple shape items to put into a payload.
 */
#include "VectorPayload.h"

#include <cstring>

namespace tools {

namespace {

class Words
{
public:
    // Shifts fix the byte order whatever the host: 0x11223344 is stored as 44 33 22 11.
    void Word(uint32_t w) { m_bytes.insert(m_bytes.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}); }
    void Int(int32_t v) { Word(uint32_t(v)); }
    void Float(float f)
    {
        uint32_t w;
        // Copies the bit pattern; a cast to uint32_t would convert the value and drop the
        // fraction.
        std::memcpy(&w, &f, 4);
        Word(w);
    }
    void Floats(const float* f, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Float(f[i]);
    }
    void Indices(const std::vector<uint32_t>& v)
    {
        for (uint32_t w : v)
            Word(w);
    }
    // The bytes and the pad to a multiple of 4.
    void Bytes(const std::vector<uint8_t>& b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        // Padding goes by the whole buffer's size, which equals padding this block because the
        // buffer was aligned before it. Callers write the unpadded length first, since the pad
        // can't be told from data.
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
    }
    // Empties the writer by moving its buffer out, so call it last.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

void WriteFill(Words& out, const VectorFill& fill, int32_t version)
{
    out.Int(fill.type);
    switch (fill.type) {
    case 1:
        out.Word(fill.colour);
        break;
    case 2:
        out.Int(fill.kind);
        // The extra word exists only from version 8; writing it earlier would shift the matrix and
        // stops that follow.
        if (version >= 8)
            out.Int(fill.pageEntry);
        out.Floats(fill.matrix.data(), 9);
        out.Word(uint32_t(fill.stops.size()));
        for (const auto& [ratio, colour] : fill.stops) {
            out.Int(ratio);
            out.Word(colour);
        }
        break;
    case 3:
        out.Int(fill.kind);
        out.Int(fill.bitmapId);
        out.Floats(fill.matrix.data(), 9);
        break;
    default:
        break;
    }
}

void WriteMesh(Words& out, const VectorMesh& mesh, int32_t version)
{
    out.Word(0);
    out.Int(mesh.fillStyle);
    out.Int(mesh.lineStyle);
    // All counts come before any data, in units of points, edges or triangles rather than array
    // elements: a rectangle's 8 floats give 4 points and its 6 indices give 2 triangles. Arrays
    // must hold whole pairs or triples, because the data below is written in full.
    out.Word(uint32_t(mesh.fillPoints.size() / 2));
    out.Word(uint32_t(mesh.edges.size() / 2));
    out.Word(uint32_t(mesh.fillTriangles.size() / 3));
    out.Word(uint32_t(mesh.linePoints.size() / 2));
    out.Word(uint32_t(mesh.lineTriangles.size() / 3));
    if (version >= 5) {
        out.Word(uint32_t(mesh.fillFringeEdges.size() / 2));
        out.Word(uint32_t(mesh.fillFringeDirections.size() / 2));
    }
    if (version >= 6) {
        out.Word(uint32_t(mesh.lineFringeEdges.size() / 2));
        out.Word(uint32_t(mesh.lineFringeDirections.size() / 2));
    }
    out.Floats(mesh.fillPoints.data(), mesh.fillPoints.size());
    out.Indices(mesh.edges);
    out.Indices(mesh.fillTriangles);
    out.Floats(mesh.linePoints.data(), mesh.linePoints.size());
    out.Indices(mesh.lineTriangles);
    // These version tests must match those around the counts above, or counts and data disagree.
    if (version >= 5) {
        out.Indices(mesh.fillFringeEdges);
        out.Floats(mesh.fillFringeDirections.data(), mesh.fillFringeDirections.size());
    }
    if (version >= 6) {
        out.Indices(mesh.lineFringeEdges);
        out.Floats(mesh.lineFringeDirections.data(), mesh.lineFringeDirections.size());
    }
}

void WriteItem(Words& out, const VectorItem& item, int32_t version)
{
    out.Int(item.type);
    out.Int(item.id);
    if (item.type == 1) {
        for (int k = 0; k < 4; ++k)
            out.Word(0);
        out.Word(uint32_t(item.subshapes.size()));
        for (const VectorSubshape& sub : item.subshapes) {
            out.Word(uint32_t(sub.fills.size()));
            out.Word(uint32_t(sub.lineColours.size()));
            out.Word(uint32_t(sub.meshes.size()));
            for (const VectorFill& fill : sub.fills)
                WriteFill(out, fill, version);
            out.Indices(sub.lineColours);
            for (const VectorMesh& mesh : sub.meshes)
                WriteMesh(out, mesh, version);
        }
    } else if (item.type == 2) {
        out.Int(item.format);
        out.Int(item.width);
        out.Int(item.height);
        // From version 8 the bitmap is only a page-entry index, so the item ends here and the
        // three blocks are ignored.
        if (version >= 8) {
            out.Int(item.pageEntry);
            return;
        }
        out.Word(uint32_t(item.block1.size()));
        out.Word(uint32_t(item.block2.size()));
        out.Word(uint32_t(item.block3.size()));
        // The blocks are joined first so that padding follows only the last one; their three sizes
        // mark where each begins.
        std::vector<uint8_t> data = item.block1;
        data.insert(data.end(), item.block2.begin(), item.block2.end());
        data.insert(data.end(), item.block3.begin(), item.block3.end());
        out.Bytes(data);
    }
}

// Runs of up to 128 equal bytes: (count - 1) with the value in bit 7.
std::vector<uint8_t> MaskRuns(const std::vector<uint8_t>& mask)
{
    std::vector<uint8_t> runs;
    for (size_t at = 0; at < mask.size();) {
        const uint8_t value = mask[at] != 0 ? 1 : 0;
        size_t n = 1;
        // The cap of 128 keeps n - 1 within the low 7 bits. 130 set pixels become 0xFF (128 ones)
        // and 0x81 (2 ones). Any nonzero byte counts as 1.
        while (n < 128 && at + n < mask.size() && (mask[at + n] != 0 ? 1 : 0) == value)
            ++n;
        runs.push_back(uint8_t((value << 7) | (n - 1)));
        at += n;
    }
    return runs;
}

} // namespace

std::vector<uint8_t> VectorPayload::Build() const
{
    Words out;
    // The top bit is set even without tables, so the size must stay below 2^31.
    out.Word(uint32_t(jpegTables.size()) | 0x80000000u);
    out.Int(version);
    if (!jpegTables.empty())
        out.Bytes(jpegTables);
    out.Word(uint32_t(items.size()));
    for (const VectorItem& item : items)
        WriteItem(out, item, version);
    out.Word(0);
    out.Word(uint32_t(frames.size()));
    out.Floats(bounds.data(), 4);
    // Mask count and dimensions precede the frames, while the mask runs themselves follow them.
    out.Word(uint32_t(masks.size()));
    out.Int(maskWidth);
    out.Int(maskHeight);
    for (const VectorFrame& frame : frames) {
        out.Word(uint32_t(frame.objects.size()));
        out.Floats(frame.bounds.data(), 4);
        for (const VectorObject& o : frame.objects) {
            out.Int(o.kind);
            out.Int(o.item);
            out.Int(o.depth);
            out.Int(o.clipDepth);
            // Stored as blue, green, red, alpha, whereas the arrays are indexed red, green, blue,
            // alpha.
            for (int k : {2, 1, 0, 3})
                out.Int(o.multiply[size_t(k)]);
            for (int k : {2, 1, 0, 3})
                out.Int(o.add[size_t(k)]);
            out.Floats(o.bounds.data(), 4);
            out.Floats(o.matrix.data(), 9);
        }
    }
    for (const std::vector<uint8_t>& mask : masks) {
        const std::vector<uint8_t> runs = MaskRuns(mask);
        out.Word(uint32_t(runs.size()));
        out.Bytes(runs);
    }
    return out.Take();
}

VectorItem ConvexShape(int32_t id, const VectorFill& fill, const std::vector<float>& corners)
{
    VectorMesh mesh;
    mesh.fillStyle = 0;
    mesh.fillPoints = corners;
    const uint32_t n = uint32_t(corners.size() / 2);
    // A fan around corner 0: four corners give (0,1,2) and (0,2,3). Testing i + 1 < n rather than
    // i < n - 1 avoids unsigned wraparound for an empty list; fewer than three corners give no
    // triangles.
    for (uint32_t i = 1; i + 1 < n; ++i)
        mesh.fillTriangles.insert(mesh.fillTriangles.end(), {0, i, i + 1});
    VectorSubshape sub;
    sub.fills = {fill};
    sub.meshes = {mesh};
    VectorItem item;
    item.type = 1;
    item.id = id;
    item.subshapes = {sub};
    return item;
}

std::vector<float> RectCorners(float left, float top, float right, float bottom)
{
    // Walks the perimeter, as the fan in ConvexShape needs; a crossed order would give overlapping
    // triangles.
    return {left, top, right, top, right, bottom, left, bottom};
}

} // namespace tools
