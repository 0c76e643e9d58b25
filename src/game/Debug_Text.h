#pragma once
// Debug text: a small text renderer over the runner's own font, drawn straight into the open
// vertex batch, that works whatever the game has loaded. Coordinates are those of the current
// matrices; the overlay draws in back-buffer pixels (Screen_Overlay.h).
#include <cstdint>
#include <limits>

struct GR_Texture;

// The texture of the debug font (embedded block 15), made once by DebugOverlay_Init; whoever
// frees it sets this to null so that the next set-up makes it again.
extern GR_Texture* g_pDebugFontTexture;
// The debug font's line height: its glyph height and two rows between lines.
extern int32_t g_DebugLineHeight;

// Formatted texts are cut at this many bytes, the terminator included.
constexpr int DEBUG_TEXT_BUFFER_SIZE = 2048;
constexpr int DEBUG_TEXT_ALL = std::numeric_limits<int>::max();

// A filled, untextured rectangle from (x, y) to (x + w, y + h) at depth 0.
void DebugRect_Draw(float x, float y, float w, float h, uint32_t colour);
// Draws up to maxChars bytes of the text at (x, y) cut to whole numbers; a tab moves the pen to
// the next multiple of 64; a space, and a byte without a glyph, only advance by the space's
// width. Returns how far the pen moved from x.
float DebugText_DrawRaw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                        int maxChars = DEBUG_TEXT_ALL);
void DebugText_Print(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text in the outline colour one pixel off on each diagonal, then in the colour on top;
// returns the text's width + 2 (0 for a null format).
float DebugText_DrawOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Outlined and centred on the back buffer; the text is drawn as it stands, not as a format.
float DebugText_DrawCentred(float y, uint32_t outline, uint32_t colour, const char* text);
// Centred in a span of width pixels from x = 0.
void DebugText_PrintCentredIn(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The sum of the advances of up to maxChars bytes of the text.
int32_t DebugText_Width(const char* text, int maxChars = DEBUG_TEXT_ALL);
