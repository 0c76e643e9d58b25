#pragma once
// Device-independent bitmaps: one data block of a 52-byte header (a 40-byte info header from
// offset 12) and unpadded pixel rows from the top, in one of seven pixel formats.
#include <cstddef>
#include <cstdint>

constexpr uint32_t BITMAP_HEADER_SIZE = 52;

class IBitmap
{
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetFormat(int format) = 0;
    virtual int GetFormat() const = 0;
    virtual uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) = 0;
    virtual void Unlock(int value) = 0;
    virtual void Assign(const IBitmap* other) = 0;
    virtual void FreePixels() = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual void Attach(uint8_t* block, uint32_t size) = 0;
};

class TBitmap : public IBitmap
{
public:
    ~TBitmap() override;
    void SetWidth(int width) override;
    int GetWidth() const override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() const override { return m_height; }
    void SetFormat(int format) override;
    int GetFormat() const override { return m_format; }
    // Makes a zero-filled block on first use; null when the size cannot be allocated.
    uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) override;
    void Unlock(int) override {}
    void Assign(const IBitmap* other) override;
    void FreePixels() override;
    uint32_t GetFlags() const override { return m_flags; }
    // Takes a block made by the engine (a 32-bit image); a block too short for its header and
    // pixels is freed and leaves the bitmap empty.
    void Attach(uint8_t* block, uint32_t size) override;

    const uint8_t* Block() const { return m_pBlock; }
    uint32_t BlockSize() const { return m_blockSize; }
    int Pitch() const { return m_pitch; }
    int32_t ChangeCount() const { return m_changes; }

private:
    void Recompute();
    void Clear();

    uint8_t* m_pBlock = nullptr;
    uint32_t m_flags = 0;
    uint8_t* m_pPixels = nullptr;
    uint32_t m_blockSize = 0;
    int m_format = 7;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    int32_t m_changes = -1;
};

TBitmap* TBitmap_New();

// The row pitch of a format code (1 to 7) at a width: no padding to 4 bytes.
int TBitmap_Pitch(int format, int width);
// The format code of a bits-per-pixel value.
int TBitmap_FormatOfBits(int bits);

class IBitmapLoader
{
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Unused() { return false; }
    virtual int GetCount() const = 0;
    virtual IBitmap* GetBitmap(int index) = 0;
};

class BitmapLoader : public IBitmapLoader
{
public:
    ~BitmapLoader() override;
    int GetCount() const override { return m_count; }
    // A new TBitmap holding a copy of the image, owned by the caller; null past the count.
    IBitmap* GetBitmap(int index) override;

private:
    friend BitmapLoader* BitmapLoader_FromPixels(const uint32_t* pixels, int width, int height);
    uint8_t* m_pBlock = nullptr;
    int m_count = 0;
    uint8_t m_fromPixels = 0;
};

// A loader holding one 32-bit image (pixels bytes blue, green, red, alpha); null when the size
// is not positive or cannot be allocated.
BitmapLoader* BitmapLoader_FromPixels(const uint32_t* pixels, int width, int height);
