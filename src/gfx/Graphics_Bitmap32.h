#pragma once
// 32-bit bitmaps with alpha, on which run-time images are processed before they become textures.
// Pixels are 0xAARRGGBB, row 0 first, rows back to back.
#include <cstdint>

class TBitmap;

// Sets the alpha byte of width x height 32-bit pixels to 255, as saved screens want them.
void SetAlphaOpaque(uint32_t* pixels, int width, int height);

class CBitmap32
{
public:
    CBitmap32() = default;
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    static CBitmap32* FromColour(int width, int height, uint32_t colour);
    static CBitmap32* FromGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind);
    static CBitmap32* FromTBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth);
    static CBitmap32* FromTBitmapAlpha(const TBitmap* bitmap, bool removeBackground, bool smooth);
    static CBitmap32* FromTBitmapExt(const TBitmap* bitmap, bool removeBackground, bool smooth, int keepAlpha);
    static CBitmap32* FromCopy(const CBitmap32* other);
    static CBitmap32* FromPart(const CBitmap32* other, int x, int y, int width, int height);
    // A channel-wise mix of two engine colours, rounded to the nearest integer.
    static uint32_t BlendColour(uint32_t a, uint32_t b, float t);

    bool IsValid() const { return m_valid != 0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    uint32_t* GetData(uint32_t* byteSize) const;
    // A new 32-bit TBitmap (bytes blue, green, red, alpha), or null when not valid.
    TBitmap* ToTBitmap() const;
    // Four floats (left, top, right, bottom) the caller frees with MM_FREE.
    float* GetBoundingBox() const;
    void SetAlphaFromBitmap(const CBitmap32* other);
    void Stretch(int newWidth, int newHeight);

private:
    bool Allocate(int width, int height);
    void RemoveBackground();
    void Smooth();

    uint8_t m_valid = 0;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_byteSize = 0;
    uint32_t* m_pPixels = nullptr;
};
