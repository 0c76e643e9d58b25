#pragma once
// Untextured shapes, user primitives, and the draw colour and alpha that untinted drawing uses.
// Colours are engine colours (red in the low byte); alpha arguments run from 0 to 1.
#include <cstdint>

struct GR_Texture;

extern uint32_t g_DrawColour;
extern uint32_t g_DrawAlpha;
extern int32_t g_CirclePrecision;
extern float g_CircleCos[65];
extern float g_CircleSin[65];
// While set, quad vertex colours carry the corner in bit 0 of red and of blue (shader_enable_corner_id).
extern bool g_CornerIdsEnabled;

void InitPrimitives();
// The texture the primitive drawers batch with (the white texture); null until the renderer makes it.
GR_Texture* PrimitiveTexture();
void SetDrawColour(uint32_t colour);
uint32_t GetDrawColour();
void SetDrawAlpha(float alpha);
float GetDrawAlpha();
uint32_t MakeColour(int red, int green, int blue);
uint32_t MakeColourAlpha(uint32_t colour, float alpha);
// alpha × 255 truncated, clamped to 0..255.
uint32_t AlphaByte(float alpha);
void SetCirclePrecision(int count);
int GetCirclePrecision();
void DrawClearAlpha(uint32_t colour, float alpha);

void DrawPoint(float x, float y);
void DrawPointColour(float x, float y, uint32_t colour);
void DrawLine(float x1, float y1, float x2, float y2);
void DrawLineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void DrawLineWidth(float x1, float y1, float x2, float y2, float width);
void DrawLineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void DrawArrow(float x1, float y1, float x2, float y2, float size);
void DrawRectangle(float x1, float y1, float x2, float y2, uint8_t outline);
void DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint8_t outline);
void DrawRoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint8_t outline);
void DrawRoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                         uint32_t edge, uint8_t outline);
void DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, uint8_t outline);
void DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint8_t outline);
void DrawCircle(float x, float y, float radius, uint8_t outline);
void DrawCircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, uint8_t outline);
void DrawEllipse(float x1, float y1, float x2, float y2, uint8_t outline);
void DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, uint8_t outline);
void DrawButton(float x1, float y1, float x2, float y2, uint8_t up);
void DrawHealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t colour0, uint32_t colour50,
                   uint32_t colour100, int direction, uint8_t showBack, uint8_t showBorder);
// The health bar's channel-wise blend: a·(1 − t) + b·t in 32-bit floats, halves to even; top byte 0.
uint32_t HealthBarBlend(uint32_t a, uint32_t b, float t);

// User primitives: raises "Illegal texture supplied." for a texture value that names nothing.
void PrimitiveBegin(int kind, int64_t textureValue);
void PrimitiveVertex(float x, float y);
void PrimitiveVertexColour(float x, float y, uint32_t colour, float alpha);
void PrimitiveVertexTexture(float x, float y, float u, float v);
void PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void PrimitiveEnd();
constexpr int PRIMITIVE_MAX_VERTICES = 1001;

// Renderer.
void Circle_InitTable();
