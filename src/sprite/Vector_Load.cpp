// Reading a vector payload into a sprite's shapes. Payloads come from the game data and from
// ".zqs" files, so every count, length and index is checked against the payload and the arrays
// it fills: a payload that does not hold together fails whole and leaves the sprite as it was.
#include "sprite/Sprite_Class.h"

#include "core/Memory_Manager.h"
#include "gfx/Image_Decode.h"
#include "sprite/Vector_Data.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <zlib.h>

namespace {

constexpr float kTwipsToPixels = 0.05f;

class Cursor
{
public:
    Cursor(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    bool Ok() const { return m_ok; }
    size_t Left() const { return m_ok ? m_size - m_at : 0; }
    size_t At() const { return m_at; }

    uint32_t Word()
    {
        if (!m_ok || m_size - m_at < 4) {
            m_ok = false;
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, m_bytes + m_at, 4);
        m_at += 4;
        return v;
    }
    int32_t Int() { return int32_t(Word()); }
    float Float()
    {
        const uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // A count of elements of the given size that the rest of the payload can hold.
    uint32_t Count(size_t elementBytes)
    {
        const uint32_t n = Word();
        if (m_ok && uint64_t(n) * elementBytes > Left())
            m_ok = false;
        return m_ok ? n : 0;
    }
    // length bytes and the pad to a multiple of 4.
    const uint8_t* Bytes(uint32_t length)
    {
        const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
        if (!m_ok || padded > Left()) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* p = m_bytes + m_at;
        m_at += size_t(padded);
        return p;
    }
    void Fail() { m_ok = false; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// The 2-D matrix of 9 words (only the first six used) in the rows of a 4 x 4 matrix.
void ReadMatrix(Cursor& in, float out[16])
{
    float m[9];
    for (float& f : m)
        f = in.Float();
    std::fill(out, out + 16, 0.0f);
    out[0] = m[0];
    out[4] = m[1];
    out[12] = m[2];
    out[1] = m[3];
    out[5] = m[4];
    out[13] = m[5];
    out[10] = 1;
    out[15] = 1;
}

void ReadPoints(Cursor& in, uint32_t count, std::vector<float>& out)
{
    out.resize(size_t(count) * 2);
    for (float& f : out)
        f = in.Float();
}

// Index words kept as 16 bits, each below limit.
void ReadIndices(Cursor& in, uint32_t count, uint32_t perElement, size_t limit, std::vector<uint16_t>& out)
{
    out.resize(size_t(count) * perElement);
    for (uint16_t& index : out) {
        index = uint16_t(in.Word());
        if (index >= limit)
            in.Fail();
    }
}

std::unique_ptr<SwfFill> ReadFill(Cursor& in, int32_t version)
{
    const int32_t type = in.Int();
    auto fill = std::make_unique<SwfFill>();
    fill->type = type;
    switch (type) {
    case SWF_FILL_SOLID:
        fill->colour = in.Word();
        return fill;
    case SWF_FILL_GRADIENT: {
        fill->kind = in.Int();
        fill->pageEntry = version >= 8 ? in.Int() : -1;
        ReadMatrix(in, fill->matrix);
        const uint32_t stops = in.Count(8);
        fill->stops.resize(stops);
        for (SwfGradientStop& stop : fill->stops) {
            stop.ratio = in.Int();
            stop.colour = in.Word();
        }
        return fill;
    }
    case SWF_FILL_BITMAP:
        fill->kind = in.Int();
        fill->bitmapId = in.Int();
        ReadMatrix(in, fill->matrix);
        return fill;
    default:
        return nullptr;
    }
}

void ReadMesh(Cursor& in, int32_t version, SwfMesh& mesh)
{
    mesh.unused = in.Int();
    mesh.fillStyle = in.Int();
    mesh.lineStyle = in.Int();
    const uint32_t p = in.Word(), e = in.Word(), t = in.Word(), q = in.Word(), u = in.Word();
    const uint32_t g = version >= 5 ? in.Word() : 0, d = version >= 5 ? in.Word() : 0;
    const uint32_t h = version >= 6 ? in.Word() : 0, j = version >= 6 ? in.Word() : 0;
    // Every array is whole words; their total must fit what is left.
    const uint64_t words = 2ull * p + 2ull * e + 3ull * t + 2ull * q + 3ull * u + 2ull * g + 2ull * d + 2ull * h + 2ull * j;
    if (!in.Ok() || words * 4 > in.Left() || d > p || j > q) {
        in.Fail();
        return;
    }
    ReadPoints(in, p, mesh.fillPoints);
    ReadIndices(in, e, 2, p, mesh.edges);
    ReadIndices(in, t, 3, p, mesh.fillTriangles);
    ReadPoints(in, q, mesh.linePoints);
    ReadIndices(in, u, 3, q, mesh.lineTriangles);
    // A fringe edge joins two points that both have a direction.
    ReadIndices(in, g, 2, d, mesh.fillFringeEdges);
    ReadPoints(in, d, mesh.fillFringeDirections);
    ReadIndices(in, h, 2, j, mesh.lineFringeEdges);
    ReadPoints(in, j, mesh.lineFringeDirections);
}

void ReadShape(Cursor& in, int32_t version, SwfItem& item)
{
    for (int32_t& k : item.kept)
        k = in.Int();
    const uint32_t subshapes = in.Count(12);
    item.subshapes.resize(subshapes);
    for (SwfSubshape& sub : item.subshapes) {
        const uint32_t fills = in.Count(4), lines = in.Count(4), meshes = in.Count(4);
        for (uint32_t i = 0; i < fills && in.Ok(); ++i)
            sub.fills.push_back(ReadFill(in, version));
        sub.lineColours.resize(lines);
        for (uint32_t& colour : sub.lineColours)
            colour = in.Word();
        sub.meshes.resize(meshes);
        for (SwfMesh& mesh : sub.meshes) {
            ReadMesh(in, version, mesh);
            if (!in.Ok())
                return;
            if (mesh.fillStyle >= int32_t(sub.fills.size()) || mesh.lineStyle >= int32_t(sub.lineColours.size()))
                in.Fail();
        }
        if (!in.Ok())
            return;
    }
}

// Decoders answer red, green, blue, alpha; kept pixels are in that order.
bool DecodeBitmap(SwfItem& item, int32_t format, const uint8_t* b1, uint32_t n1, const uint8_t* b2, uint32_t n2,
                  const uint8_t* b3, uint32_t n3, const uint8_t* tables, uint32_t tableLength,
                  std::vector<uint8_t>& pixels)
{
    int w = 0, h = 0;
    uint8_t* decoded = nullptr;
    switch (format) {
    case 0: {
        std::vector<uint8_t> joined(tables, tables + tableLength);
        joined.insert(joined.end(), b1, b1 + n1);
        decoded = ReadJPEG(joined.data(), uint32_t(joined.size()), &w, &h);
        break;
    }
    case 1:
    case 2:
        decoded = ReadJPEG(b1, n1, &w, &h);
        break;
    case 3:
        if (Texture_ReadPNG(b1, n1, &w, &h, false) != nullptr)
            decoded = Texture_TakePNGCachePixels();
        Texture_FreePNGCache();
        break;
    case 4:
        decoded = ReadGIF(b1, n1, &w, &h);
        break;
    case 5:
    case 8: {
        w = item.width;
        h = item.height;
        if (w <= 0 || h <= 0 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
            return true; // no image
        const size_t pitch = (size_t(w) + 3) & ~size_t(3);
        const size_t entries = n3 / 4;
        if (pitch * size_t(h) > n1)
            return false;
        pixels.resize(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t index = b1[size_t(y) * pitch + size_t(x)];
                if (index >= entries)
                    return false;
                uint8_t* out = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                std::memcpy(out, b3 + size_t(index) * 4, 4);
                std::swap(out[0], out[2]);
            }
        item.width = w;
        item.height = h;
        return true;
    }
    case 6:
    case 7:
    case 9: {
        w = item.width;
        h = item.height;
        if (w <= 0 || h <= 0 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
            return true;
        pixels.assign(size_t(w) * size_t(h) * 4, 0);
        // Never more than the block holds, whatever the stated size.
        const size_t copied = std::min(pixels.size(), size_t(n1 / 4) * 4);
        std::memcpy(pixels.data(), b1, copied);
        for (size_t i = 0; i < copied; i += 4)
            std::swap(pixels[i], pixels[i + 2]);
        return true;
    }
    default:
        return true;
    }
    if (decoded == nullptr)
        return true; // an image that does not decode leaves the bitmap without one
    const size_t count = size_t(w) * size_t(h);
    pixels.assign(decoded, decoded + count * 4);
    MM_FREE(decoded);
    item.width = w;
    item.height = h;
    if (format == 2 && n2 > 0) {
        // At most one alpha byte per pixel, however much the stream inflates to.
        std::vector<uint8_t> alpha(count);
        uLongf length = uLongf(count);
        const int result = uncompress(alpha.data(), &length, b2, n2);
        if (result == Z_OK || result == Z_BUF_ERROR)
            for (size_t i = 0; i < size_t(length) && i < count; ++i)
                pixels[i * 4 + 3] = alpha[i];
    }
    return true;
}

bool ReadBitmap(Cursor& in, int32_t version, const uint8_t* tables, uint32_t tableLength, SwfItem& item)
{
    const int32_t format = in.Int();
    item.width = in.Int();
    item.height = in.Int();
    if (version >= 8) {
        item.pageEntry = in.Int();
        return in.Ok();
    }
    const uint32_t n1 = in.Word(), n2 = in.Word(), n3 = in.Word();
    const uint64_t total = uint64_t(n1) + n2 + n3;
    if (!in.Ok() || total > 0xFFFFFFFFull) {
        in.Fail();
        return false;
    }
    const uint8_t* data = in.Bytes(uint32_t(total));
    if (data == nullptr)
        return false;
    return DecodeBitmap(item, format, data, n1, data + n1, n2, data + n1 + n2, n3, tables, tableLength, item.pixels);
}

bool ReadItems(Cursor& in, VectorShapes& shapes, const uint8_t* tables, uint32_t tableLength)
{
    const uint32_t count = in.Count(8);
    shapes.items.resize(count);
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        SwfItem& item = shapes.items[i];
        item.type = in.Int();
        item.id = in.Int();
        if (item.type == SWF_ITEM_SHAPE) {
            ReadShape(in, shapes.version, item);
            // Bitmap fills name bitmaps read before their shape.
            for (SwfSubshape& sub : item.subshapes)
                for (auto& fill : sub.fills)
                    if (fill && fill->type == SWF_FILL_BITMAP)
                        for (uint32_t k = 0; k < i; ++k)
                            if (shapes.items[k].type == SWF_ITEM_BITMAP && shapes.items[k].id == fill->bitmapId) {
                                fill->bitmapItem = int32_t(k);
                                break;
                            }
        } else if (item.type == SWF_ITEM_BITMAP) {
            if (!ReadBitmap(in, shapes.version, tables, tableLength, item))
                in.Fail();
        }
    }
    return in.Ok();
}

void ReadFrames(Cursor& in, VectorShapes& shapes)
{
    SwfData& data = shapes.data;
    data.frames.resize(size_t(data.frameCount));
    for (SwfFrame& frame : data.frames) {
        const uint32_t objects = in.Count(4);
        for (float& b : frame.bounds)
            b = in.Float() * kTwipsToPixels;
        if (!in.Ok() || uint64_t(objects) * 100 > in.Left()) {
            in.Fail();
            return;
        }
        frame.objects.resize(objects);
        for (SwfObject& o : frame.objects) {
            o.kind = in.Int();
            o.item = in.Int();
            o.depth = in.Int();
            o.clipDepth = in.Int();
            for (int k : {2, 1, 0, 3})
                o.multiply[k] = in.Int();
            for (int k : {2, 1, 0, 3})
                o.add[k] = in.Int();
            for (float& b : o.bounds)
                b = in.Float() * kTwipsToPixels;
            ReadMatrix(in, o.matrix);
            if (o.kind != 0 && (o.item < 0 || o.item >= int32_t(shapes.items.size())))
                in.Fail();
        }
        if (!in.Ok())
            return;
    }
}

// A mask as the payload holds it: run bytes, each giving (b & 127) + 1 mask bytes of b >> 7.
struct MaskRuns
{
    const uint8_t* runs;
    uint32_t length;
};

// Checks the masks and finds their runs; nothing is decoded yet. The runs of a mask fill exactly
// width x height bytes, so no mask is larger than its runs can say. Masks that together pass
// bytesLeft set tooLarge and fail.
bool ReadMasks(Cursor& in, uint32_t count, int32_t width, int32_t height, uint64_t bytesLeft, std::vector<MaskRuns>& masks,
               bool& tooLarge)
{
    if (count == 0)
        return in.Ok();
    if (width <= 0 || height <= 0)
        return false;
    const uint64_t bytes = uint64_t(width) * uint64_t(height);
    if (bytes > bytesLeft / count) {
        tooLarge = true;
        return false;
    }
    // A run byte covers at most 128 mask bytes and each mask has its length word: masks that the
    // rest of the payload cannot hold are refused before a run is read.
    const uint64_t leastRuns = (bytes + 127) / 128;
    if (!in.Ok() || 4 + ((leastRuns + 3) & ~uint64_t(3)) > in.Left() / count)
        return false;
    masks.resize(count);
    for (MaskRuns& mask : masks) {
        mask.length = in.Word();
        mask.runs = in.Bytes(mask.length);
        if (mask.runs == nullptr)
            return false;
        uint64_t covered = 0;
        for (uint32_t r = 0; r < mask.length; ++r)
            covered += uint64_t(mask.runs[r] & 127) + 1;
        if (covered != bytes)
            return false;
    }
    return true;
}

void FreeMaskBlocks(SpriteMask* masks, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        MM_FREE(masks[i].bytes);
    MM_FREE(masks);
}

// Decodes each mask straight into the block the sprite keeps; null, with nothing held, when the
// memory is not had.
SpriteMask* DecodeMasks(const std::vector<MaskRuns>& runs, size_t bytes)
{
    auto* masks = static_cast<SpriteMask*>(MM_TRY_ALLOC(sizeof(SpriteMask) * runs.size(), true));
    if (masks == nullptr)
        return nullptr;
    for (size_t i = 0; i < runs.size(); ++i) {
        auto* out = static_cast<uint8_t*>(MM_TRY_ALLOC(bytes, false));
        if (out == nullptr) {
            FreeMaskBlocks(masks, i);
            return nullptr;
        }
        masks[i] = {bytes, out};
        for (uint32_t r = 0; r < runs[i].length; ++r) {
            const size_t n = size_t(runs[i].runs[r] & 127) + 1;
            std::memset(out, runs[i].runs[r] >> 7, n);
            out += n;
        }
    }
    return masks;
}

} // namespace

uint32_t GradientColour(const SwfFill& fill, int ratio)
{
    const std::vector<SwfGradientStop>& stops = fill.stops;
    if (stops.empty())
        return 0;
    ratio = std::clamp(ratio, 0, 255);
    if (ratio < stops[0].ratio)
        return stops[0].colour;
    size_t i = 1;
    while (i < stops.size() && stops[i].ratio < ratio)
        ++i;
    if (i >= stops.size())
        return stops.back().colour;
    const SwfGradientStop& lower = stops[i - 1];
    const SwfGradientStop& upper = stops[i];
    // Stop ratios come from the payload as full words and need not be in order: the blend is
    // worked out wide and kept between the two stops.
    const int64_t span = int64_t(upper.ratio) - lower.ratio;
    const int64_t blend = span != 0 ? ((int64_t(ratio) - lower.ratio) * 256) / span : 0;
    const uint32_t e = uint32_t(std::clamp<int64_t>(blend, 0, 256));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t u = (upper.colour >> shift) & 0xFF, l = (lower.colour >> shift) & 0xFF;
        out |= ((((u * e) >> 8) + ((l * (256 - e)) >> 8)) & 0xFF) << shift;
    }
    return out;
}

namespace {

// "N masks of W x H <what>", for the caller's refusal.
void SayOfMasks(std::string* out, uint32_t count, int32_t width, int32_t height, const std::string& what)
{
    if (out == nullptr)
        return;
    char head[64];
    std::snprintf(head, sizeof head, "%u masks of %d x %d ", count, width, height);
    *out = head + what;
}

// What masks beyond bytesLeft are more than: the file's limit, and what its earlier vector
// sprites left of it when they took some.
std::string MaskBoundText(uint64_t bytesLeft)
{
    std::string text = "are more than the ";
    if (bytesLeft < kVectorMaskBytesLimit)
        text += std::to_string(bytesLeft) + " bytes left of the ";
    return text + std::to_string(kVectorMaskBytesLimit) + " bytes (1 GiB) the masks of a file's vector sprites may take together";
}

// NaN fails both comparisons.
bool FitsInt32(float value)
{
    return value >= -2147483648.0f && value < 2147483648.0f;
}

// The farthest corner of box (left, top, right, bottom) from the origin.
float BoundingRadius(const float box[4], int xOrigin, int yOrigin)
{
    float radius = 0;
    for (float cx : {box[0], box[2]})
        for (float cy : {box[1], box[3]})
            radius = std::max(radius, std::hypot(cx - float(xOrigin), cy - float(yOrigin)));
    return radius;
}

} // namespace

bool CSprite::LoadVectorData(const uint8_t* bytes, size_t size, int xOriginIn, int yOriginIn, std::string* decoderError,
                             std::string* maskError, uint64_t* maskBytesLeft)
{
    if (bytes == nullptr)
        return false;
    Cursor in(bytes, size);
    auto shapes = std::make_unique<VectorShapes>();
    uint32_t tableLength = in.Word();
    if ((tableLength & 0x80000000u) != 0) {
        tableLength &= 0x7FFFFFFFu;
        shapes->version = in.Int();
    }
    const uint8_t* tables = tableLength > 0 ? in.Bytes(tableLength) : nullptr;
    // An image decoder raises its fatal errors; here they are one more way for the payload to be
    // damaged, and the caller decides whether the text becomes an error of its own.
    try {
        if (!in.Ok() || !ReadItems(in, *shapes, tables, tableLength))
            return false;
    } catch (const ZqTQLException& error) {
        if (decoderError != nullptr)
            *decoderError = error.what();
        return false;
    }
    SwfData& data = shapes->data;
    data.unused = in.Int();
    data.frameCount = in.Int();
    for (float& b : data.bounds)
        b = in.Float() * kTwipsToPixels;
    const uint32_t maskCountIn = in.Word();
    const int32_t maskWidth = in.Int(), maskHeight = in.Int();
    if (!in.Ok() || data.frameCount < 0 || uint64_t(data.frameCount) * 20 > in.Left())
        return false;
    ReadFrames(in, *shapes);
    std::vector<MaskRuns> maskRuns;
    bool tooLarge = false;
    const uint64_t bytesLeft = maskBytesLeft != nullptr ? *maskBytesLeft : kVectorMaskBytesLimit;
    if (!in.Ok() || !ReadMasks(in, maskCountIn, maskWidth, maskHeight, bytesLeft, maskRuns, tooLarge)) {
        if (tooLarge)
            SayOfMasks(maskError, maskCountIn, maskWidth, maskHeight, MaskBoundText(bytesLeft));
        return false;
    }
    // Without masks the size is the bounds' right and bottom edges; bounds that name no whole
    // number, or a box whose radius does not, are as damaged as any other field.
    if (maskCountIn == 0 && !(FitsInt32(data.bounds[1]) && FitsInt32(data.bounds[3])))
        return false;
    const bool takesBounds = !vectorFromData || precise;
    float box[4] = {bbox[0], bbox[1], bbox[2], bbox[3]};
    if (takesBounds) {
        box[0] = std::trunc(data.bounds[0]);
        box[2] = std::trunc(data.bounds[1]);
        box[1] = std::trunc(data.bounds[2]);
        box[3] = std::trunc(data.bounds[3]);
    }
    const float radius = BoundingRadius(box, takesBounds ? xOriginIn : xOrigin, takesBounds ? yOriginIn : yOrigin);
    if (!FitsInt32(radius))
        return false;
    // A sprite from the game data keeps its precise flag; any other is precise when it has masks.
    const bool keepsMasks = maskCountIn > 0 && (vectorFromData ? precise : true);
    const size_t maskBytes = size_t(maskWidth > 0 ? maskWidth : 0) * size_t(maskHeight > 0 ? maskHeight : 0);
    SpriteMask* decoded = keepsMasks ? DecodeMasks(maskRuns, maskBytes) : nullptr;
    if (keepsMasks && decoded == nullptr) {
        SayOfMasks(maskError, maskCountIn, maskWidth, maskHeight,
                   "could not be given the " + std::to_string(uint64_t(maskBytes) * maskCountIn) + " bytes they take");
        return false;
    }

    // The payload holds together: the sprite takes it.
    shapes->MakeTextures();
    FreeVectorData();
    vectorShapes = shapes.release();
    const SwfData& d = vectorShapes->data;
    if (maskCountIn > 0) {
        width = maskWidth;
        height = maskHeight;
    } else {
        width = int32_t(d.bounds[1]);
        height = int32_t(d.bounds[3]);
    }
    if (!vectorFromData) {
        precise = maskCountIn > 0;
        bboxMode = BBOX_MODE_AUTOMATIC;
        preload = true;
    }
    if (maskCountIn > 0) {
        FreeMasks();
        if (decoded != nullptr) {
            masks = decoded;
            maskCount = int32_t(maskCountIn);
            masksBuilt = true;
        }
    }
    if (takesBounds) {
        std::copy(box, box + 4, bbox);
        xOrigin = xOriginIn;
        yOrigin = yOriginIn;
    }
    frameCount = d.frameCount;
    transparent = true;
    boundingRadius = int32_t(radius);
    if (maskBytesLeft != nullptr)
        *maskBytesLeft -= uint64_t(maskBytes) * maskCountIn;
    return true;
}

void CSprite::FreeVectorData()
{
    delete vectorShapes;
    vectorShapes = nullptr;
}

void CSprite::GetVectorFrameBoundingBox(int frame, float box[4]) const
{
    box[0] = box[1] = box[2] = box[3] = 0;
    if (vectorShapes == nullptr || frame < 0 || size_t(frame) >= vectorShapes->data.frames.size())
        return;
    // Bounds are kept as minimum x, maximum x, minimum y, maximum y.
    const float* b = vectorShapes->data.frames[size_t(frame)].bounds;
    box[0] = b[0];
    box[1] = b[2];
    box[2] = b[1];
    box[3] = b[3];
}
