/*
 * Keeps an image as one packed block of 0xAARRGGBB pixels, and builds, edits and converts it. The
 * From builders return a new object that the caller owns; when they fail, the object has m_valid 0
 * rather than being null. Their storage comes from Allocate, and gradients are painted into a
 * 24-bit TBitmap first and then go through FromTBitmap. RemoveBackground has to run before Smooth,
 * because Smooth only softens pixels that lie next to fully transparent ones. The editing methods
 * leave an invalid bitmap untouched.
 */
#include "gfx/Graphics_Bitmap32.h"

#include "core/Memory_Manager.h"
#include "gfx/TBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kAlpha = 0xFF000000u;

uint32_t Alpha(uint32_t p)
{
    return p >> 24;
}

// Engine colour (red in the low byte) to 0xAARRGGBB, opaque.
uint32_t Opaque(uint32_t colour)
{
    // Swaps the outer two channels and keeps green in place: 0x0000FF, pure red for the engine,
    // becomes 0xFFFF0000.
    return kAlpha | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

} // namespace

CBitmap32::~CBitmap32()
{
    MM_FREE(m_pPixels);
}

bool CBitmap32::Allocate(int width, int height)
{
    // The old pixels go first and the fields are reset, so every failed return below leaves an
    // empty, invalid bitmap without a dangling pointer.
    MM_FREE(m_pPixels);
    m_pPixels = nullptr;
    m_valid = 0;
    m_width = m_height = 0;
    m_byteSize = 0;
    if (width < 0 || height < 0)
        return false;
    // The product is taken in 64 bits because m_byteSize holds only 32: 65536 by 16384 needs
    // exactly 4 GiB, one byte over the limit, and is refused.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (bytes > 0xFFFFFFFFu)
        return false;
    // A zero width or height still succeeds, giving a valid bitmap with a null pixel pointer. Code
    // that reads pixels must therefore check the size as well as m_valid.
    if (bytes > 0) {
        m_pPixels = static_cast<uint32_t*>(MM_ALLOC(bytes, true));
        if (m_pPixels == nullptr)
            return false;
    }
    m_valid = 1;
    m_width = width;
    m_height = height;
    m_byteSize = static_cast<uint32_t>(bytes);
    return true;
}

uint32_t* CBitmap32::GetData(uint32_t* byteSize) const
{
    if (byteSize != nullptr)
        *byteSize = m_byteSize;
    return m_pPixels;
}

CBitmap32* CBitmap32::FromColour(int width, int height, uint32_t colour)
{
    // Sizes below 1 are raised to 1, so the fill has at least one pixel unless the allocation
    // fails.
    CBitmap32* bitmap = new CBitmap32();
    if (bitmap->Allocate(std::max(width, 1), std::max(height, 1)))
        std::fill(bitmap->m_pPixels, bitmap->m_pPixels + bitmap->m_byteSize / 4, Opaque(colour));
    return bitmap;
}

// Mixes the three low bytes separately and leaves the top byte 0. The channel order does not
// matter as long as a and b share it. With t 0.5, channel values 0 and 255 give 127.5, which
// rounds to 128.
uint32_t CBitmap32::BlendColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        const long v = std::lround(ca * (1.0f - t) + cb * t);
        out |= static_cast<uint32_t>(std::clamp(v, 0L, 255L)) << shift;
    }
    return out;
}

CBitmap32* CBitmap32::FromGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    TBitmap source;
    source.SetFormat(6);
    source.SetWidth(width);
    source.SetHeight(height);
    int pitch = 0;
    uint8_t* rows = source.Lock(0, nullptr, &pitch);
    if (rows == nullptr)
        return new CBitmap32();
    // Half the shorter side is the number of steps from the border to the middle, used by the
    // rectangular and elliptical kinds.
    const float e = static_cast<float>(std::min(width, height)) / 2.0f;
    auto put = [&](int x, int y, uint32_t colour) {
        // Format 6 stores blue, green, red, while the engine colour has red in its low byte, hence
        // the reversed shifts.
        uint8_t* p = rows + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 3;
        p[0] = static_cast<uint8_t>(colour >> 16); // blue
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float t = 0.0f;
            // t runs from colour1 at 0 towards colour2 at 1. Kinds 0 and 1 stop just short of 1: a
            // width of 4 gives 0, 0.25, 0.5 and 0.75. Kinds 2, 4 and 5 start at the borders and
            // peak in the middle. An unknown kind writes no pixel.
            switch (kind) {
            case 0: t = static_cast<float>(x) / width; break;
            case 1: t = static_cast<float>(y) / height; break;
            case 2: t = static_cast<float>(std::min({x, width - 1 - x, y, height - 1 - y})) / e; break;
            case 3: t = 0.0f; break;
            case 4: t = static_cast<float>(std::min(x, width - 1 - x)) / (width / 2.0f); break;
            case 5: t = static_cast<float>(std::min(y, height - 1 - y)) / (height / 2.0f); break;
            default: continue;
            }
            put(x, y, BlendColour(colour1, colour2, t));
        }
    }
    // Kind 3 has already been filled with colour1, which stays visible in the corners. Ever
    // smaller ellipses are then painted over each other, so the order from large to small matters.
    // For 8 by 8, e is 4 and the radii are 4, 3, 2 and 1; stopping before e keeps both radii above
    // zero for the divisions.
    if (kind == 3) {
        for (int i = 0; static_cast<float>(i) < e; ++i) {
            const double rx = (width - 2.0 * i) / 2.0;
            const double ry = (height - 2.0 * i) / 2.0;
            const uint32_t colour = BlendColour(colour1, colour2, static_cast<float>(i) / e);
            for (int y = i; y < height - i; ++y) {
                for (int x = i; x < width - i; ++x) {
                    const double dx = x - width / 2.0;
                    const double dy = y - height / 2.0;
                    if ((dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0)
                        put(x, y, colour);
                }
            }
        }
    }
    return FromTBitmap(&source, false, false);
}

CBitmap32* CBitmap32::FromTBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth)
{
    CBitmap32* result = new CBitmap32();
    if (bitmap == nullptr)
        return result;
    const TBitmap* source = bitmap;
    TBitmap converted;
    // Only formats 6 and 7 can be read directly. Others are converted in a local copy, which
    // leaves the caller's bitmap unchanged, and the format is tested again afterwards in case the
    // copy is still neither.
    if (bitmap->GetFormat() != 6 && bitmap->GetFormat() != 7) {
        converted.Assign(bitmap);
        source = &converted;
    }
    const int format = source->GetFormat();
    if ((format != 6 && format != 7) || source->Block() == nullptr)
        return result;
    const int bytesPerPixel = format == 6 ? 3 : 4;
    const int width = source->GetWidth();
    const int height = source->GetHeight();
    if (!result->Allocate(width, height))
        return result;
    uint8_t* rows = const_cast<TBitmap*>(source)->Lock(0, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rows + static_cast<size_t>(y) * source->Pitch();
        uint32_t* out = result->m_pPixels + static_cast<size_t>(y) * width;
        // The fourth byte of a format 7 pixel is ignored here and alpha is forced to 255;
        // FromTBitmapAlpha is the variant that keeps it.
        for (int x = 0; x < width; ++x, in += bytesPerPixel)
            out[x] = kAlpha | (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[1]) << 8) | in[0];
    }
    if (removeBackground)
        result->RemoveBackground();
    if (smooth)
        result->Smooth();
    return result;
}

CBitmap32* CBitmap32::FromTBitmapAlpha(const TBitmap* bitmap, bool removeBackground, bool smooth)
{
    CBitmap32* result = new CBitmap32();
    // Nothing is converted here: any format other than 7 gives an invalid bitmap, since only
    // format 7 is taken to carry alpha.
    if (bitmap == nullptr || bitmap->GetFormat() != 7 || bitmap->Block() == nullptr)
        return result;
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    if (!result->Allocate(width, height))
        return result;
    const uint8_t* rows = const_cast<TBitmap*>(bitmap)->Lock(0, nullptr, nullptr);
    // Rows are copied one at a time because the source pitch may differ from width * 4, while the
    // destination is packed.
    for (int y = 0; y < height; ++y)
        std::memcpy(result->m_pPixels + static_cast<size_t>(y) * width, rows + static_cast<size_t>(y) * bitmap->Pitch(),
                    static_cast<size_t>(width) * 4);
    if (removeBackground)
        result->RemoveBackground();
    if (smooth)
        result->Smooth();
    return result;
}

CBitmap32* CBitmap32::FromTBitmapExt(const TBitmap* bitmap, bool removeBackground, bool smooth, int keepAlpha)
{
    // Any keepAlpha value other than 1 selects the opaque conversion.
    return keepAlpha == 1 ? FromTBitmapAlpha(bitmap, removeBackground, smooth) : FromTBitmap(bitmap, removeBackground, smooth);
}

void CBitmap32::RemoveBackground()
{
    if (!m_valid || m_width == 0 || m_height == 0)
        return;
    // The first pixel of the last row supplies the key colour. Its alpha is masked off, so pixels
    // match on colour alone wherever they lie in the image.
    const uint32_t key = m_pPixels[static_cast<size_t>(m_height - 1) * m_width] & 0xFFFFFF;
    const size_t count = static_cast<size_t>(m_width) * m_height;
    for (size_t i = 0; i < count; ++i)
        if ((m_pPixels[i] & 0xFFFFFF) == key)
            m_pPixels[i] &= 0xFFFFFF;
    // Transparent pixels take the colour of an opaque neighbour, so that filtering at the edge
    // of the shape does not blend in the key colour. Coloured pixels keep alpha 0 and do not
    // pass their colour on, so only the original opaque pixels are sources.
    std::vector<uint8_t> wasOpaque(count);
    // This snapshot is taken after keying, so pixels that were already transparent are recoloured
    // too.
    for (size_t i = 0; i < count; ++i)
        wasOpaque[i] = Alpha(m_pPixels[i]) != 0;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const size_t i = static_cast<size_t>(y) * m_width + x;
            if (wasOpaque[i])
                continue;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            // Neighbours are tried left, right, above, below, and the first opaque one wins. A
            // pixel without one keeps its colour.
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= m_width || ny[k] < 0 || ny[k] >= m_height)
                    continue;
                const size_t n = static_cast<size_t>(ny[k]) * m_width + nx[k];
                if (wasOpaque[n]) {
                    m_pPixels[i] = m_pPixels[n] & 0xFFFFFF;
                    break;
                }
            }
        }
    }
}

// Each transparent pixel takes 32 off the alpha of its neighbours, so a pixel's alpha falls with
// the number of transparent pixels around it. An opaque pixel on a straight edge touches three of
// them and drops from 255 to 159.
void CBitmap32::Smooth()
{
    if (!m_valid || m_width == 0 || m_height == 0)
        return;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (Alpha(m_pPixels[static_cast<size_t>(y) * m_width + x]) != 0)
                continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& p = m_pPixels[static_cast<size_t>(ny) * m_width + nx];
                    // The test prevents a borrow out of the alpha byte. A pixel that starts at 255
                    // can lose 32 seven times and stops at 31, so it never turns transparent
                    // itself during the scan.
                    if (Alpha(p) >= 32)
                        p -= 32u << 24;
                }
            }
        }
    }
}

CBitmap32* CBitmap32::FromCopy(const CBitmap32* other)
{
    CBitmap32* result = new CBitmap32();
    if (other == nullptr)
        return result;
    // The size test skips the copy for a valid bitmap without pixels, whose pointers are null.
    if (other->m_valid && result->Allocate(other->m_width, other->m_height) && other->m_byteSize > 0)
        std::memcpy(result->m_pPixels, other->m_pPixels, other->m_byteSize);
    return result;
}

CBitmap32* CBitmap32::FromPart(const CBitmap32* other, int x, int y, int width, int height)
{
    CBitmap32* result = new CBitmap32();
    // A part that sticks out is rejected, not clipped: x 8 with width 3 does not fit a bitmap 10
    // wide. The sums are made in 64 bits so that large arguments cannot overflow and pass.
    if (other == nullptr || !other->m_valid || x < 0 || y < 0 || width < 0 || height < 0 ||
        static_cast<int64_t>(other->m_width) < static_cast<int64_t>(x) + width ||
        static_cast<int64_t>(other->m_height) < static_cast<int64_t>(y) + height)
        return result;
    if (!result->Allocate(width, height))
        return result;
    for (int row = 0; row < height; ++row)
        std::memcpy(result->m_pPixels + static_cast<size_t>(row) * width,
                    other->m_pPixels + static_cast<size_t>(y + row) * other->m_width + x, static_cast<size_t>(width) * 4);
    return result;
}

TBitmap* CBitmap32::ToTBitmap() const
{
    // Null here means an invalid bitmap; otherwise the caller receives a new format 7 TBitmap.
    if (!m_valid)
        return nullptr;
    TBitmap* bitmap = TBitmap_New();
    bitmap->SetFormat(7);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    int pitch = 0;
    uint8_t* rows = bitmap->Lock(0, nullptr, &pitch);
    // One copy covers the whole image, which relies on the locked rows being packed at width * 4
    // bytes.
    if (rows != nullptr && m_byteSize > 0)
        std::memcpy(rows, m_pPixels, m_byteSize); // 0xAARRGGBB little-endian is B, G, R, A
    return bitmap;
}

float* CBitmap32::GetBoundingBox() const
{
    float* box = static_cast<float*>(MM_ALLOC(sizeof(float) * 4, true));
    if (box == nullptr || !m_valid || m_width == 0 || m_height == 0)
        return box;
    // The limits start inverted so that the first visible pixel replaces them. A fully transparent
    // 8 by 8 bitmap keeps them and reports 7, 7, 0, 0. Right and bottom are the last visible
    // pixels, inclusive, so a width is right - left + 1.
    int left = m_width - 1;
    int top = m_height - 1;
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (Alpha(m_pPixels[static_cast<size_t>(y) * m_width + x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    box[0] = static_cast<float>(left);
    box[1] = static_cast<float>(top);
    box[2] = static_cast<float>(right);
    box[3] = static_cast<float>(bottom);
    return box;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!m_valid || other == nullptr || !other->m_valid)
        return;
    // Only the overlap from the top left corner is changed; pixels beyond the other bitmap keep
    // their alpha.
    const int width = std::min(m_width, other->m_width);
    const int height = std::min(m_height, other->m_height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t& p = m_pPixels[static_cast<size_t>(y) * m_width + x];
            const uint32_t q = other->m_pPixels[static_cast<size_t>(y) * other->m_width + x];
            const uint32_t mean = (((q >> 16) & 0xFF) + ((q >> 8) & 0xFF) + (q & 0xFF)) / 3;
            // The brightness of the other bitmap acts as a mask that can lower alpha but not raise
            // it. A pure blue mask pixel averages 85, so alpha 255 becomes 85 while alpha 40 stays
            // 40.
            p = (p & 0xFFFFFF) | (std::min(Alpha(p), mean) << 24);
        }
    }
}

void CBitmap32::Stretch(int newWidth, int newHeight)
{
    if (!m_valid || (newWidth == m_width && newHeight == m_height) || newWidth < 0 || newHeight < 0)
        return;
    const uint64_t bytes = static_cast<uint64_t>(newWidth) * static_cast<uint64_t>(newHeight) * 4;
    if (bytes > 0xFFFFFFFFu)
        return;
    // The new block is filled before the old one is freed, so a failed allocation leaves the
    // bitmap as it was.
    uint32_t* pixels = bytes > 0 ? static_cast<uint32_t*>(MM_ALLOC(bytes, true)) : nullptr;
    if (bytes > 0 && pixels == nullptr)
        return;
    for (int y = 0; y < newHeight && m_height > 0; ++y) {
        // Picks the nearest source row by truncation, without blending: going from 4 rows to 2
        // reads rows 0 and 2, and from 2 to 4 reads 0, 0, 1, 1. The result stays below m_height
        // because y is below newHeight, and the 64-bit product cannot overflow.
        const size_t sy = static_cast<size_t>(static_cast<int64_t>(y) * m_height / newHeight);
        for (int x = 0; x < newWidth && m_width > 0; ++x) {
            const size_t sx = static_cast<size_t>(static_cast<int64_t>(x) * m_width / newWidth);
            pixels[static_cast<size_t>(y) * newWidth + x] = m_pPixels[sy * m_width + sx];
        }
    }
    MM_FREE(m_pPixels);
    m_pPixels = pixels;
    m_width = newWidth;
    m_height = newHeight;
    m_byteSize = static_cast<uint32_t>(bytes);
}

void SetAlphaOpaque(uint32_t* pixels, int width, int height)
{
    // Works on a bare array of width * height packed pixels that the caller must supply in full;
    // null or a non-positive size does nothing.
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        pixels[i] |= 0xFF000000u;
}
