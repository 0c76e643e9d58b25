#pragma once
// Blocks of text for sequence text tracks: paragraphs laid out in a box with letter, line and
// paragraph spacing, optional wrapping at word boundaries, alignment and justification.
#include <cstdint>

struct TStringList;

// Fills the list with placed lines in the active font. The alignment's low byte aligns lines
// horizontally (1 centre, 2 right, 3 justify), its high byte the block vertically inside the box
// (1 middle, 2 bottom, with wrapping only).
void Text_LayoutBlock(const char* text, TStringList& list, float boxWidth, float boxHeight, uint32_t alignment,
                      bool wrap, float letterSpacing, float lineSpacing, float paragraphSpacing, float& maxWidth,
                      float& totalHeight);
// Draws the laid-out lines in the draw colour and alpha, the block's top-left at (x, y).
void Text_DrawLines(float x, float y, const TStringList& list, float letterSpacing);
