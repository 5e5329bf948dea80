// draw_text of 2,000 glyphs (20 lines of 100) with a sprite font and with a page font, against the
// same 2,000 quads drawn one by one through the texture-region drawer that sprite drawing uses.
// With argument 0 each iteration draws and flushes the batch to the GL device (offscreen unless
// SDL_VIDEODRIVER says otherwise); with 1 the vertices are given back unflushed, which measures the
// CPU side alone (the software renderer's share is large and noisy).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/text.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/texture_table.h"
#include "draw/font_sprites_double.h"
#include "support/offscreen_device.h"

namespace {

constexpr int32_t kFrames = 94, kGlyphW = 6, kGlyphH = 8;

struct Fixture {
  int32_t page = -1;
  std::vector<TextureRegion> frames;
  std::vector<TextureRegion*> pointers;
  TextureRegion pageRegion{};
  int32_t spriteFont = -1;
  CFontRZ pageFont;
  std::string text;
};
Fixture* g_fix = nullptr;

bool Lookup(int32_t sprite, FontSpriteInfo* out) {
  if (sprite != 0) return false;
  out->frameCount = kFrames;
  out->width = kGlyphW;
  out->height = kGlyphH;
  out->regions = g_fix->pointers.data();
  return true;
}

// Ends an iteration: draws the batch, or gives its vertices back.
void Finish(const benchmark::State& state) {
  if (state.range(0) == 0) {
    GraphicsFlush();
  } else {
    Graphics_Batch_ReturnVerts(g_Batch.count);
  }
}

bool Open() {
  static bool opened = false;
  if (opened) return g_fix != nullptr;
  opened = true;
  if (!BenchGL_Open(640, 480)) return false;

  g_fix = new Fixture();
  std::vector<uint32_t> pixels(1024 * 8, 0xFFFFFFFFu);
  g_fix->page = Texture_Create(1024, 8, reinterpret_cast<uint8_t*>(pixels.data()), 1024 * 8 * 4);
  for (int32_t i = 0; i < kFrames; ++i) {
    TextureRegion r{};
    r.sourceX = static_cast<int16_t>(i * kGlyphW);
    r.sourceWidth = r.targetWidth = r.frameWidth = kGlyphW;
    r.sourceHeight = r.targetHeight = r.frameHeight = kGlyphH;
    r.page = static_cast<int16_t>(g_fix->page);
    g_fix->frames.push_back(r);
  }
  for (TextureRegion& r : g_fix->frames) g_fix->pointers.push_back(&r);
  FontSpritesDouble_Use(&Lookup);
  Font_ResetTable();
  g_fix->spriteFont = Font_AddSprite(0, 33, false, 1);

  // The same glyphs as a page font.
  CFontRZ& f = g_fix->pageFont;
  g_fix->pageRegion.sourceWidth = g_fix->pageRegion.targetWidth = g_fix->pageRegion.frameWidth = 1024;
  g_fix->pageRegion.sourceHeight = g_fix->pageRegion.targetHeight = g_fix->pageRegion.frameHeight = 8;
  g_fix->pageRegion.page = static_cast<int16_t>(g_fix->page);
  f.region = &g_fix->pageRegion;
  f.ownsGlyphs = true;
  f.glyphCount = kFrames;
  f.glyphs = static_cast<FontGlyph**>(std::calloc(kFrames, sizeof(FontGlyph*)));
  for (int32_t i = 0; i < kFrames; ++i) {
    auto* g = static_cast<FontGlyph*>(std::calloc(1, sizeof(FontGlyph)));
    g->character = static_cast<uint16_t>(33 + i);
    g->x = static_cast<int16_t>(i * kGlyphW);
    g->width = kGlyphW;
    g->height = kGlyphH;
    g->advance = kGlyphW + 1;
    f.glyphs[i] = g;
  }
  f.lineHeight = kGlyphH;
  f.ownsGlyphs = false;  // freed with the process

  for (int32_t line = 0; line < 20; ++line) {
    for (int32_t i = 0; i < 100; ++i) g_fix->text.push_back(static_cast<char>(33 + (line * 7 + i) % kFrames));
    if (line < 19) g_fix->text.push_back('\n');
  }
  Frame_Begin();
  return true;
}

void BM_DrawTextSpriteFont(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  Text_SetFont(g_fix->spriteFont);
  for (auto _ : state) {
    Text_Draw(0, 0, g_fix->text.c_str(), 10, -1);
    Finish(state);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DrawTextSpriteFont)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DrawTextPageFont(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  // A run of the page font per line, as Text_Draw makes them, without the line splitting.
  std::vector<std::vector<uint16_t>> lines(20);
  for (int32_t line = 0; line < 20; ++line) {
    for (int32_t i = 0; i < 100; ++i) lines[line].push_back(static_cast<uint16_t>(g_fix->text[line * 101 + i]));
    lines[line].push_back(0);
  }
  for (auto _ : state) {
    for (int32_t line = 0; line < 20; ++line) {
      FontRun_Draw(&g_fix->pageFont, 0, static_cast<float>(line * 10), lines[line].data(), 0xFFFFFF, 1.0f);
    }
    Finish(state);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DrawTextPageFont)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SameQuadsThroughTheRegionDrawer(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no GL window");
    return;
  }
  for (auto _ : state) {
    for (int32_t line = 0; line < 20; ++line) {
      for (int32_t i = 0; i < 100; ++i) {
        const int32_t frame = g_fix->text[line * 101 + i] - 33;
        TextureRegion_DrawExt(g_fix->pointers[frame], 0, 0, static_cast<float>(i * 7), static_cast<float>(line * 10),
                              1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
      }
    }
    Finish(state);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SameQuadsThroughTheRegionDrawer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
