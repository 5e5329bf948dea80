// The 2-D draw state every drawing builtin reads (colour, alpha, primitive offset, circle
// precision), the colour conversions the graphics code shares, and the primitives that turn shapes
// into vertices for the batcher. Nothing here draws directly: every shape asks the batcher for
// vertex memory and writes it in place.
#pragma once
#include <cstdint>

constexpr int32_t kCircleTableSize = 65;
constexpr int32_t kPrimitiveMaxVertices = 1001;
// Texture values above this that are no texture id are texture-region handles.
constexpr int64_t kTextureIdLimit = 16384;

struct DrawState {
  uint32_t colour = 0xFF000000u;  // device ARGB; the top byte is always the draw alpha
  int32_t alpha = 255;
  float offsetX = 1.0f, offsetY = 1.0f;
  int32_t circlePrecision = 24;
  float cosTable[kCircleTableSize] = {};
  float sinTable[kCircleTableSize] = {};
  bool cornerIds = false;
};
extern DrawState g_DrawState;

// Colours: script colours are 0x00BBGGRR, device colours 0xAARRGGBB.
int32_t Colour_Make(int32_t red, int32_t green, int32_t blue);
uint32_t Colour_ToARGB(int32_t colour, int32_t alpha);
uint32_t Colour_WithAlpha(uint32_t argb, int32_t alpha);
int32_t Colour_FloatToByte(float value);
int32_t Colour_Lerp(int32_t colour1, int32_t colour2, float amount);
void Vec3_NormaliseInPlace(float* x, float* y, float* z);

void Draw_SetColour(int32_t colour);
uint32_t Draw_GetColour();  // 0xAABBGGRR
void Draw_SetAlpha(float alpha);
float Draw_GetAlpha();
void Draw_SetCirclePrecision(int32_t precision);
void Draw_ResetCirclePrecision();
void Draw_SetCornerIds(bool on);
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(int32_t colour, float alpha);

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, int32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t colour1, int32_t colour2);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t colour1, int32_t colour2,
                         int32_t colour3, bool outline);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t colour1, int32_t colour2, int32_t colour3,
                          int32_t colour4, bool outline);
void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline);
void Draw_Circle(float x, float y, float radius, bool outline);
void Draw_CircleColour(float x, float y, float radius, int32_t centre, int32_t edge, bool outline);
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                        uint32_t edge, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, int32_t centre,
                          int32_t edge, bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum, int32_t middle,
                    int32_t maximum, int32_t direction, bool showBack, bool showBorder);

// The script-built primitive. A texture value is -1, a texture id or a texture-region handle;
// anything else stops the game with "Illegal texture supplied.".
void Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, int32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha);
void Draw_PrimitiveEnd();
int32_t Draw_PrimitiveVertexCount();
