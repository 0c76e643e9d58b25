// Renders the built-in default font of version-2 game data at build time: characters 32 to 127
// of a monospaced face, anti-aliased in white on a 256 x 128 RGBA page, written as C++ source
// holding the font's record, its glyph rectangles and the page as PNG bytes.
//
//     make_default_font <face.ttf> <out.cpp>
//
// Every glyph advances 9 pixels; rectangles start at the top of the line, so a glyph's height
// is the room above its ink plus the ink.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPageWidth = 256;
constexpr int kPageHeight = 128;
constexpr int kFirst = 32;
constexpr int kLast = 127;
constexpr int kPoints = 11;
constexpr int kAdvance = 9;
constexpr int kLineHeight = 21;
constexpr int kMinWidth = 2;
constexpr int kMaxWidth = 9;
constexpr int kMaxOffset = 4;
constexpr int kGap = 2; // blank texels between rectangles, so grown quads never sample a neighbour

struct Glyph
{
    int code, x, y, w, h, offset;
};

int Fail(const char* what)
{
    std::fprintf(stderr, "make_default_font: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: make_default_font <face.ttf> <out.cpp>");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return Fail("FreeType does not start");
    if (FT_New_Face(library, argv[1], 0, &face) != 0 || FT_Set_Char_Size(face, 0, kPoints * 64, 96, 96) != 0) {
        FT_Done_FreeType(library);
        return Fail("the face cannot be opened at its size");
    }
    // The line's top sits this far above the baseline; the rest of the line lies below it.
    const int descent = int((-face->size->metrics.descender + 63) >> 6);
    const int above = kLineHeight - descent;

    std::vector<uint8_t> page(size_t(kPageWidth) * kPageHeight * 4, 0);
    for (size_t i = 0; i < page.size(); i += 4)
        page[i] = page[i + 1] = page[i + 2] = 255; // white, transparent
    std::vector<Glyph> glyphs;
    int penX = kGap;
    int penY = kGap;
    bool failed = false;
    for (int code = kFirst; code <= kLast && !failed; ++code) {
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
            failed = true;
            break;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int inkWidth = int(bitmap.width);
        const int inkRows = int(bitmap.rows);
        int offset = slot->bitmap_left;
        int shiftInk = 0; // ink left of the pen moves into the rectangle
        if (offset < 0) {
            shiftInk = -offset;
            offset = 0;
        }
        int w = inkWidth + shiftInk;
        if (w < kMinWidth)
            w = kMinWidth;
        const int top = inkRows > 0 ? above - slot->bitmap_top : 0;
        const int h = inkRows > 0 ? top + inkRows : kLineHeight;
        if (w > kMaxWidth || offset > kMaxOffset || top < 0 || h > kLineHeight) {
            std::fprintf(stderr, "make_default_font: glyph %d does not fit (w %d, offset %d, top %d, h %d)\n", code, w,
                         offset, top, h);
            failed = true;
            break;
        }
        if (penX + w + kGap > kPageWidth) {
            penX = kGap;
            penY += kLineHeight + kGap;
        }
        if (penY + h + kGap > kPageHeight) {
            std::fprintf(stderr, "make_default_font: the page is full at glyph %d\n", code);
            failed = true;
            break;
        }
        for (int row = 0; row < inkRows; ++row)
            for (int col = 0; col < inkWidth; ++col) {
                const uint8_t alpha = bitmap.buffer[row * bitmap.pitch + col];
                page[(size_t(penY + top + row) * kPageWidth + size_t(penX + shiftInk + col)) * 4 + 3] = alpha;
            }
        glyphs.push_back(Glyph{code, penX, penY, w, h, offset});
        penX += w + kGap;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (failed)
        return Fail("the glyphs do not fit their ranges");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kPageWidth;
    image.height = kPageHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, page.data(), 0, nullptr))
        return Fail("the page cannot be encoded");
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, page.data(), 0, nullptr))
        return Fail("the page cannot be encoded");
    png.resize(size);

    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr)
        return Fail("the output cannot be written");
    std::fprintf(out, "// Made at build time by tools/default_font/make_default_font; do not edit.\n");
    std::fprintf(out, "#include \"draw/Font_Default_Record.h\"\n\nnamespace {\n\n");
    std::fprintf(out, "const DefaultFontGlyph kGlyphs[] = {\n");
    for (const Glyph& g : glyphs)
        std::fprintf(out, "    {%d, %d, %d, %d, %d, %d, %d, 0, nullptr},\n", g.code, g.x, g.y, g.w, g.h, kAdvance,
                     g.offset);
    std::fprintf(out, "};\n\nconst uint8_t kPage[] = {");
    for (size_t i = 0; i < png.size(); ++i)
        std::fprintf(out, "%s%u,", i % 20 == 0 ? "\n    " : " ", png[i]);
    std::fprintf(out, "\n};\n\n} // namespace\n\n");
    std::fprintf(out,
                 "const DefaultFontRecord g_DefaultFontRecord = {\n"
                 "    \"Roboto Mono\", %d, 1, 0, %d | (3u << 24), %d, 1.0f, 1.0f, %zu, kGlyphs, kPage, %zu,\n};\n",
                 kPoints, kFirst, kLast, glyphs.size(), png.size());
    const bool written = std::fclose(out) == 0;
    return written ? 0 : Fail("the output cannot be written");
}
