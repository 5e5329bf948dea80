/*
 * Times the phases of a frame with nested markers and draws them as a bar, along with a frame rate
 * line, a hidden panel and its menu. The shared g_DebugOverlay carries a frame through: a push
 * opens it when none is running, pops close the innermost marker, and DebugOverlay_Draw closes the
 * rest, works out the rates, handles the mouse, draws and ends the frame. The caller's switch word
 * decides what is shown and is changed by mouse releases. The text and rectangle functions fill
 * vertices in the graphics batch for the overlay and its pages.
 */
#include "devtools/debug_overlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/archive_header.h"
#include "draw/font.h"
#include "gfx/batch.h"
#include "gfx/window_pixel_draw.h"
#include "gfx/device.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
#include "gfx/vertex.h"
#include "platform/timing.h"
#include "runtime/console.h"
#include "runtime/devtools_interface.h"
#include "world/world_room.h"

DebugOverlayState g_DebugOverlay;

namespace {

// In script order with red low; DeviceColour swaps red and blue and gives 0xFF800000, a dark red.
constexpr uint32_t kTotalColour = 0xFF000080u;
constexpr int32_t kFontWidth = 256;
constexpr int32_t kFontHeight = 128;
constexpr int32_t kFormatBytes = 2048;

// The unlock sequences: {x cell, y cell, tolerance} over a 10 x 10 grid of the drawing area.
constexpr uint32_t Step(uint32_t x, uint32_t y, uint32_t tolerance) { return x | y << 8 | tolerance << 16; }
// The four corners clockwise from the top left, the top left again, then the centre twice.
constexpr uint32_t kUnlockPanel[7] = {Step(0, 0, 1), Step(9, 0, 1), Step(9, 9, 1), Step(0, 9, 1),
                                      Step(0, 0, 1), Step(5, 5, 1), Step(5, 5, 1)};
// The centre before each corner, the corners clockwise from the top left.
constexpr uint32_t kUnlockMenu[8] = {Step(5, 5, 1), Step(0, 0, 1), Step(5, 5, 1), Step(9, 0, 1),
                                     Step(5, 5, 1), Step(9, 9, 1), Step(5, 5, 1), Step(0, 9, 1)};

uint64_t Now() {
  return static_cast<uint64_t>(DebugOverlay_Now());
}

// Script order (red low) to the device's 0xAARRGGBB.
uint32_t DeviceColour(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu); }

// Makes sure the device texture exists before its handle is used in a batch; 0 stands for an id
// without a texture.
uint32_t TextureHandle(int32_t id) {
  DeviceTexture* t = Texture_GetDeviceTexture(id);
  if (t == nullptr) return 0;
  Graphics_Texture_EnsureCreated(t);
  return t->texture;
}

uint32_t WhiteTexture() { return TextureHandle(g_Frame.whiteTexture); }

uint32_t FontTexture() {
  CFontRZ* font = Font_CreateDefault();
  return font != nullptr ? TextureHandle(font->texture) : 0;
}

TexturedVertex Vertex(float x, float y, float z, uint32_t colour, float u = 0, float v = 0) {
  return TexturedVertex{x, y, z, colour, u, v};
}

void TimingBar(int32_t width) {
  DebugOverlayState& o = g_DebugOverlay;
  const uint32_t white = WhiteTexture();
  // Pixels per microsecond: a width of 1280 gives about 0.0192, so a marker 8333 microseconds into
  // the frame starts near x = 160. Times past the span land beyond the right edge.
  const float scale = static_cast<float>(width) / static_cast<float>(o.span);
  if (o.used > 0) {
    auto* v = static_cast<TexturedVertex*>(
        Graphics_Batch_AllocVerts(kPrimitiveTriangleList, white, kVertexFormatTextured, o.used * 6));
    if (v != nullptr) {
      for (int32_t i = 0; i < o.used; ++i) {
        const DebugMarker& m = o.markers[i];
        // A marker still open has no end of this frame: it is drawn up to now.
        const uint64_t end = m.end >= m.start ? m.end : Now();
        // Subtracted as integers and scaled as doubles; a float could not hold a large clock value
        // to the microsecond.
        const float x1 = static_cast<float>(static_cast<double>(m.start - o.frameStart) * scale);
        const float x2 = static_cast<float>(static_cast<double>(end - o.frameStart) * scale);
        const uint32_t c = DeviceColour(m.colour);
        *v++ = Vertex(x1, 10, 0.5f, c);
        *v++ = Vertex(x2, 10, 0.5f, c);
        *v++ = Vertex(x2, 20, 0.5f, c);
        *v++ = Vertex(x2, 20, 0.5f, c);
        *v++ = Vertex(x1, 20, 0.5f, c);
        *v++ = Vertex(x1, 10, 0.5f, c);
      }
    }
  }
  auto* ticks = static_cast<TexturedVertex*>(Graphics_Batch_AllocVerts(kPrimitiveLineList, white, kVertexFormatTextured, 10));
  if (ticks == nullptr) return;
  // The ticks mark quarters of the span, about 16667 microseconds each, which is one frame at 60
  // per second. The division drops the remainder: at a width of 1366 the last tick stands at 1364.
  const int32_t q = width / 4;
  for (int32_t i = 0; i < 5; ++i) {
    const auto x = static_cast<float>(q * i);
    *ticks++ = Vertex(x, 8, 0.4f, 0xFFFFFFFFu);
    *ticks++ = Vertex(x, 20, 0.4f, 0xFFFFFFFFu);
  }
}

void Panel(int32_t width, const int32_t* switchWord) {
  Debug_DrawRect(0, 0, static_cast<float>(width), 100, 0xC0000000u);
  // No object loader marks object records here: the mark is always a space.
  DebugFont_PrintfCentred(40, width, 0xFFFFFFFFu, "Tavi Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", ' ');
  if (g_ArchiveHeader.header != nullptr) {
    DebugFont_PrintfCentred(54, width, 0xFFFFFFFFu, "Game : %s v%d.%d",
                            g_ArchiveHeader.displayName != nullptr ? g_ArchiveHeader.displayName : "", 0, 0);
  }
  // Overlay_HandleMouse tests fixed boxes around this text and the two menu lines below, so moving
  // a text here means moving its box there.
  DebugFont_Printf(static_cast<float>(width - 80), 80, 0xFFFFFFFFu, "CLOSE");
  if ((*switchWord & kOverlayMenu) != 0) {
    DebugFont_Printf(10, 10, 0xFFFFFFFFu, "%s", (*switchWord & kOverlayFpsLine) != 0 ? "FPS : ON" : "FPS : OFF");
    DebugFont_Printf(10, 30, 0xFFFFFFFFu, "%s", (*switchWord & kOverlayAudioPage) != 0 ? "AUDIO : ON" : "AUDIO : OFF");
  }
}

// One release matched against a sequence; true when it completes it.
bool MatchUnlock(const uint32_t* steps, int32_t length, float x, float y, float areaWidth, float areaHeight) {
  DebugOverlayState& o = g_DebugOverlay;
  if (areaWidth <= 0 || areaHeight <= 0 || x < 0 || y < 0) return false;
  // Cells run from 0 to 9: x 320 in an area 640 wide gives 5. A release on the far edge gives 10
  // and is ignored, leaving the sequence where it was.
  const auto cx = static_cast<int32_t>(x / areaWidth * 10);
  const auto cy = static_cast<int32_t>(y / areaHeight * 10);
  if (cx > 9 || cy > 9) return false;
  // Both sequences share this position and differ in length, so it is brought into range before it
  // is used as an index.
  if (o.unlockPosition < 0 || o.unlockPosition >= length) o.unlockPosition = 0;
  const uint32_t step = steps[o.unlockPosition];
  const auto sx = static_cast<int32_t>(step & 0xFF), sy = static_cast<int32_t>(step >> 8 & 0xFF);
  const auto tolerance = static_cast<int32_t>(step >> 16 & 0xFF);
  // With a tolerance of 1, a step for cell 5 accepts 4 to 6. A miss goes back to the first step,
  // and the missed release is not itself tried as that step.
  if (std::abs(cx - sx) > tolerance || std::abs(cy - sy) > tolerance) {
    o.unlockPosition = 0;
    return false;
  }
  if (++o.unlockPosition < length) return false;
  o.unlockPosition = 0;
  return true;
}

void Overlay_HandleMouse(int32_t* switchWord, const DebugOverlayFrame& frame, int32_t width) {
  if (!frame.released || frame.windowWidth <= 0 || frame.windowHeight <= 0) return;
  // The drawing area: view 0's port when the room shows views, else the room.
  float areaWidth = static_cast<float>(width), areaHeight = static_cast<float>(g_Display.backHeight);
  if (const WorldRoom* room = g_WorldRoom) {
    areaWidth = static_cast<float>(room->m_width);
    areaHeight = static_cast<float>(room->m_height);
    if (room->m_enableViews && room->m_views[0].visible) {
      areaWidth = static_cast<float>(room->m_views[0].wport);
      areaHeight = static_cast<float>(room->m_views[0].hport);
    }
  }
  // Window pixels become units of the area: mouse 640 in a window 1280 wide, over an area 320
  // wide, gives 160.
  const float x = static_cast<float>(frame.mouseX) * areaWidth / static_cast<float>(frame.windowWidth);
  const float y = static_cast<float>(frame.mouseY) * areaHeight / static_cast<float>(frame.windowHeight);
  const auto inside = [x, y](float left, float top, float right, float bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
  };
  const bool panel = (*switchWord & kOverlayPanel) != 0;
  // Tested before the menu, because an open menu takes every remaining release and returns.
  if (panel && inside(static_cast<float>(width - 79), 81, static_cast<float>(width - 17), 95)) {
    *switchWord &= ~(kOverlayPanel | kOverlayMenu);
    return;
  }
  if ((*switchWord & kOverlayMenu) != 0) {
    if (inside(11, 11, 73, 25)) {
      *switchWord ^= kOverlayFpsLine;
    } else if (inside(11, 31, 73, 45)) {
      *switchWord ^= kOverlayAudioPage;
    }
    return;
  }
  // The menu's sequence is followed only while the panel is open; otherwise releases count towards
  // opening the panel.
  if (panel) {
    if (MatchUnlock(kUnlockMenu, 8, x, y, areaWidth, areaHeight)) *switchWord |= kOverlayMenu;
  } else if (MatchUnlock(kUnlockPanel, 7, x, y, areaWidth, areaHeight)) {
    *switchWord |= kOverlayPanel;
  }
}

}  // namespace

// The span is the time, in microseconds, that the full width of the bar stands for. With started
// false, the first push or draw opens a frame.
void DebugOverlay_Init() {
  DebugOverlayState& o = g_DebugOverlay;
  o.span = 66666.664;
  o.depth = 0;
  o.started = false;
}

namespace {

// The caller has checked that a marker is free.
void PushMarker(uint32_t colour, const char* name, uint64_t start) {
  DebugOverlayState& o = g_DebugOverlay;
  DebugMarker& m = o.markers[o.used++];
  m.start = start;
  m.end = 0;
  m.colour = colour;
  m.name = name;
  // The stack keeps the marker's address, so DebugMarker_Pop can write the end time into the
  // record itself.
  o.stack[o.depth++] = &m;
}

}  // namespace

// Drops the markers of the previous frame before pushing "Total", which makes it markers[0];
// DebugOverlay_Draw reads the frame's length from there.
void DebugOverlay_BeginFrame() {
  DebugOverlayState& o = g_DebugOverlay;
  o.depth = 0;
  o.started = true;
  // "Total" starts with the frame: one reading of the clock for both.
  o.frameStart = Now();
  o.used = 0;
  Graphics_ResetBatchCounters();
  PushMarker(kTotalColour, "Total", o.frameStart);
}

void DebugMarker_Push(uint32_t colour, const char* name) {
  // DebugOverlay_Draw clears started, so the first push after it opens the new frame.
  if (!g_DebugOverlay.started) DebugOverlay_BeginFrame();
  if (g_DebugOverlay.used >= kDebugMarkerCapacity) return;
  PushMarker(colour, name, Now());
}

void DebugMarker_Pop() {
  DebugOverlayState& o = g_DebugOverlay;
  // A pop with nothing open is ignored, for example after DebugOverlay_Draw has closed the marker
  // already.
  if (o.depth == 0) return;
  o.stack[--o.depth]->end = Now();
}

void DebugOverlay_Draw(int32_t* switchWord, const DebugOverlayFrame& frame) {
  DebugOverlayState& o = g_DebugOverlay;
  if (!o.started) DebugOverlay_BeginFrame();
  // Every marker still open ends here, so "Total" has this frame's end even when a phase was left
  // open.
  while (o.depth > 0) DebugMarker_Pop();

  const DebugMarker& total = o.markers[0];
  // A frame shorter than the clock's step counts as one microsecond, not a division by zero.
  uint64_t length = total.end > total.start ? total.end - total.start : 0;
  if (length == 0) length = 1;
  const int64_t present = g_Frame.lastPresentTime > 0 ? g_Frame.lastPresentTime : 0;
  // fps includes the last present time and fpsReal leaves it out: 10000 microseconds of frame and
  // 6666 of present give 60 and 100.
  o.fps = static_cast<int32_t>(1000000.0 / static_cast<double>(length + static_cast<uint64_t>(present)));
  o.fpsReal = 1000000.0f / static_cast<float>(length);
  // Frames up to a counter of 100 stay out of the summary. The average gives the newest frame half
  // the weight, so 60 after an average of 40 makes 50.
  if (o.frameCounter > 100) {
    if (o.fps < o.minFps) o.minFps = o.fps;
    if (o.fps > o.maxFps) o.maxFps = o.fps;
    o.avgFps = (o.fps + o.avgFps) / 2;
  }
  ++o.frameCounter;

  int32_t unusedWord = 0;
  // A local word stands in for a null one, so the code below needs no null checks; changes to it
  // are lost on return.
  if (switchWord == nullptr) switchWord = &unusedWord;
  const int32_t width = g_Display.backWidth;
  Overlay_HandleMouse(switchWord, frame, width);

  if (g_Device != nullptr && (*switchWord & (kOverlayFpsLine | kOverlayPanel)) != 0) {
    // Read before the overlay's own batches add to them.
    const int32_t swaps = g_Batch.textureSwaps, batches = g_Batch.drawCalls;
    DebugOverlay_BeginDraw();
    if ((*switchWord & kOverlayFpsLine) != 0) {
      if (!frame.debuggerPaused) TimingBar(width);
      Debug_DrawTextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", o.fps, swaps, batches);
    }
    if ((*switchWord & kOverlayPanel) != 0) Panel(width, switchWord);
    DebugOverlay_EndDraw();
  }
  // Ends the frame even when nothing was drawn.
  o.started = false;
}

OverlayPageMetrics DebugOverlay_PageMetrics() {
  OverlayPageMetrics m;
  m.w3 = DebugFont_TextWidth("MMM", 3);
  m.w5 = DebugFont_TextWidth("MMMMM", 5);
  m.w8 = DebugFont_TextWidth("MMMMMMMM", 8);
  const CFontRZ* font = Font_CreateDefault();
  m.line = static_cast<float>(font != nullptr && font->LineHeight() > 0 ? font->LineHeight() : 15);
  return m;
}

void DebugOverlay_DrawPage(const OverlayPage& page) {
  if (g_Device == nullptr || (page.texts.empty() && page.boxes.empty())) return;
  DebugOverlay_BeginDraw();
  // Boxes go first so that the texts lie over them.
  for (const OverlayPageBox& b : page.boxes) Debug_DrawRect(b.x, b.y, b.width, b.height, b.colour);
  for (const OverlayPageText& t : page.texts) Debug_DrawTextOutlined(t.x, t.y, t.outline, t.colour, "%s", t.text.c_str());
  DebugOverlay_EndDraw();
}

std::string Debug_FPSSummaryText() {
  const std::string rule(63, '-');
  char line[64];
  // Three numbers of at most 11 characters, two separators, the newline and the terminator need 39
  // bytes, so 64 are enough.
  std::snprintf(line, sizeof line, "%d, %d, %d\n", g_DebugOverlay.minFps, g_DebugOverlay.maxFps, g_DebugOverlay.avgFps);
  return rule + "\n" + "minFPS, maxFPS, avgFPS\n" + line + rule + "\n";
}

void Debug_PrintFPSSummary() { DebugConsole.Output("%s", Debug_FPSSummaryText().c_str()); }

// Returns the distance from x to where the pen ends. Without a device or vertices it still moves
// the pen, so the width comes out the same though nothing is drawn. The start is cut to whole
// pixels.
float DebugFont_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                         int32_t maximum) {
  if (text == nullptr) return 0;
  const auto length = static_cast<int32_t>(std::strlen(text));
  const int32_t count = maximum < length ? maximum : length;
  float pen = static_cast<float>(static_cast<int32_t>(x));
  if (count <= 0) return pen - x;
  const auto top = static_cast<float>(static_cast<int32_t>(y));
  TexturedVertex* v = nullptr;
  if (g_Device != nullptr) {
    v = static_cast<TexturedVertex*>(
        Graphics_Batch_AllocVerts(kPrimitiveTriangleList, FontTexture(), kVertexFormatTextured, count * 6));
  }
  int32_t unused = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      // Moves to a multiple of 64: a pen at 10 goes to 64 and one at 65 to 128, while one exactly
      // on 64 stays.
      pen = static_cast<float>(static_cast<int32_t>((pen + 63) / 64) * 64);
      ++unused;
      continue;
    }
    const uint8_t* r = Font_DebugGlyphRect(c);
    if (r == nullptr) {
      ++unused;
      continue;
    }
    const float w = r[2] * xScale, h = r[3] * yScale;
    if (c == ' ' || v == nullptr) {
      pen += w;
      ++unused;
      continue;
    }
    // Glyph pixels become texture fractions: a left edge of 64 and a width of 8 in the 256 wide
    // texture give 0.25 to 0.28125.
    const float u1 = static_cast<float>(r[0]) / kFontWidth, u2 = static_cast<float>(r[0] + r[2]) / kFontWidth;
    const float v1 = static_cast<float>(r[1]) / kFontHeight, v2 = static_cast<float>(r[1] + r[3]) / kFontHeight;
    *v++ = Vertex(pen, top, 0.7f, colour, u1, v1);
    *v++ = Vertex(pen + w, top, 0.7f, colour, u2, v1);
    *v++ = Vertex(pen + w, top + h, 0.7f, colour, u2, v2);
    *v++ = Vertex(pen + w, top + h, 0.7f, colour, u2, v2);
    *v++ = Vertex(pen, top + h, 0.7f, colour, u1, v2);
    *v++ = Vertex(pen, top, 0.7f, colour, u1, v1);
    pen += w;
  }
  // Six vertices were taken for every character, but only drawn glyphs moved v forward, so the
  // surplus lies at the end and is given back.
  if (v != nullptr) Graphics_Batch_ReturnVerts(unused * 6);
  return pen - x;
}

// Adds glyph widths at scale 1 and does not apply the tab stops of DebugFont_DrawText, so the two
// can differ for text with tabs.
float DebugFont_TextWidth(const char* text, int32_t maximum) {
  if (text == nullptr) return 0;
  float width = 0;
  for (int32_t i = 0; i < maximum && text[i] != '\0'; ++i) {
    if (const uint8_t* r = Font_DebugGlyphRect(static_cast<unsigned char>(text[i]))) width += r[2];
  }
  return width;
}

float DebugFont_Printf(float x, float y, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 2047 characters and still ends in a zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return DebugFont_DrawText(x, y, 1, 1, colour, text, kFormatBytes);
}

void DebugFont_PrintfCentred(float y, int32_t drawingWidth, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Measured after formatting: a text 41 wide in a drawing 640 wide starts at (641 - 41) / 2 =
  // 300.
  const float x = (static_cast<float>(drawingWidth) + 1 - DebugFont_TextWidth(text, kFormatBytes)) / 2;
  DebugFont_DrawText(x, y, 1, 1, colour, text, kFormatBytes);
}

float Debug_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // The four diagonal copies, one pixel off, are queued before the text so that it lies over its
  // outline. The 2 added to the result makes room for the outline on both sides.
  for (const auto& d : offsets) DebugFont_DrawText(x + d[0], y + d[1], 1, 1, outline, text, kFormatBytes);
  return DebugFont_DrawText(x, y, 1, 1, colour, text, kFormatBytes) + 2;
}

void Debug_DrawRect(float x, float y, float w, float h, uint32_t colour) {
  if (g_Device == nullptr) return;
  auto* v = static_cast<TexturedVertex*>(
      Graphics_Batch_AllocVerts(kPrimitiveTriangleStrip, WhiteTexture(), kVertexFormatTextured, 4));
  if (v == nullptr) return;
  // A strip needs the corners in this zigzag order, left pair then right pair, for its two
  // triangles to fill the rectangle.
  v[0] = Vertex(x, y + h, 0, colour);
  v[1] = Vertex(x, y, 0, colour);
  v[2] = Vertex(x + w, y + h, 0, colour);
  v[3] = Vertex(x + w, y, 0, colour);
}
