// Text layout and drawing: the text draw state, splitting a UTF-8 text into lines (with optional
// word wrapping), measuring, and drawing lines as glyph quads through the batcher.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CFontRZ;

struct TextDrawState {
  int32_t font = -1;  // -1: the built-in font
  int32_t halign = 0;  // 0 left, 1 centre, 2 right
  int32_t valign = 0;  // 0 top, 1 middle, 2 bottom
};
extern TextDrawState g_TextState;

// A wrap width below 0, or this one, means no wrapping.
constexpr int32_t kTextNoWrap = 10000000;

// The lines of a split text: zero-terminated runs of 16-bit characters inside one buffer.
struct TextLines {
  std::vector<uint16_t> buffer;
  std::vector<int32_t> starts;  // index of each line's first character in the buffer
  std::vector<int32_t> ends;    // where each line's terminator goes, while splitting
  int32_t Count() const { return static_cast<int32_t>(starts.size()); }
  const uint16_t* Line(int32_t i) const { return buffer.data() + starts[static_cast<size_t>(i)]; }
};

void Text_SetFont(int32_t font);
void Text_SetHalign(int32_t align);
void Text_SetValign(int32_t align);
// The current font when it exists, else the built-in font (made on first use).
CFontRZ* Text_FontInUse();

// Splits with the font's advances (wrapping only). A null text gives no lines.
void Text_SplitLines(const char* text, int32_t wrapWidth, CFontRZ* font, TextLines* out);
int32_t Text_Width(const char* text, int32_t wrapWidth);
int32_t Text_Height(const char* text, int32_t separation, int32_t wrapWidth);

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xScale,
                          float yScale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, int32_t c1, int32_t c2,
                     int32_t c3, int32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3,
                                int32_t c4, float alpha);

// One line of glyphs from a pen position. Colours are script colours (red low), alpha 0..1, angles
// in degrees.
void FontRun_Draw(CFontRZ* font, float x, float y, const uint16_t* text, int32_t colour, float alpha);
void FontRun_DrawTransformed(CFontRZ* font, float x, float y, const uint16_t* text, float xScale, float yScale,
                             float angle, int32_t colour, float alpha);
void FontRun_DrawColour(CFontRZ* font, float x, float y, const uint16_t* text, int32_t c1, int32_t c2, int32_t c3,
                        int32_t c4, float alpha);
void FontRun_DrawColourTransformed(CFontRZ* font, float x, float y, const uint16_t* text, float xScale, float yScale,
                                   float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);

void Text_ResetDrawState();
void Text_Shutdown();
int32_t Utf16_Length(const uint16_t* text);

// The text and font builtins.
void Text_RegisterFunctions();
// The font rows of the resource group (font_set_cache_size sits among the sprite rows there).
void Font_AddResourceRows();
