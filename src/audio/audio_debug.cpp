/*
 * Draws a table of the playing AL sources onto an overlay page. AudioDebug_Draw holds the context
 * lock for the whole walk, since it follows pointers from the context to sources and on to their
 * queued buffers. Columns move right by the page metrics, rows move down by one line, and Format
 * turns the figures into text.
 */
#include "audio/audio_debug.h"

#include <cstdarg>
#include <cstdio>

#include "audio/al/kwopenal.h"

namespace {

constexpr uint32_t kOutline = 0x0FF00000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlue = 0xFF0000FFu;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Longer text is cut to 255 characters plus the terminator; the return copies it into a string
  // before the array goes.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

void AudioDebug_Draw(const OverlayPageMetrics& m, OverlayPage* page) {
  ALCcontext* c = alcGetCurrentContext();
  if (c == nullptr) return;
  const ContextLock lock(c);
  const float line = m.line;
  page->Text(10, 100, kOutline, kWhite, "Audio Debug!");
  page->Text(10, 100 + line, kOutline, kWhite, "Active Sources");
  float y = 100 + 2 * line;
  for (const ALSourceRecord* s : c->sources) {
    if (s->state != AL_PLAYING) continue;
    const ALBufferRecord* current = s->current;
    const float x1 = m.w3 + 10;
    page->Text(10, y, kOutline, kWhite, Format("%d", s->id));
    page->Text(x1, y, kOutline, kWhite, Format("%d", current != nullptr ? current->id : -1));
    page->Text(x1 + m.w3, y, kOutline, kWhite, Format("%d", s->buffersProcessed));
    page->Text(x1 + 2 * m.w3, y, kOutline, kWhite, Format("%d", s->buffersQueued));
    // The gain is shown as a whole number with 65536 for 1.0, so 0.5 appears as 32768.
    page->Text(x1 + 3 * m.w3, y, kOutline, kWhite, Format("%d", static_cast<int32_t>(s->gain * 65536.0f)));
    const float nameX = x1 + 3 * m.w3 + m.w5;
    page->Text(nameX, y, kOutline, kWhite,
               Format("%-10s", current != nullptr ? current->displayName.c_str() : "none"));
    const float offsetX = nameX + m.w8;
    page->Text(offsetX, y, kOutline, kWhite, Format("%08x", static_cast<uint32_t>(s->playOffset)));
    const float boxX = offsetX + m.w8;
    for (size_t i = 0; i < s->queue.size(); ++i) {
      const ALBufferRecord* b = s->queue[i];
      // Boxes are 100 wide with a gap of 5, so the third starts 210 to the right of the first.
      const float x = boxX + 105.0f * static_cast<float>(i);
      page->Box(x, y, 100, line, kWhite);
      page->Text(x + 40, y, kOutline, kBlue, Format("%d", b != nullptr ? b->id : 0));
      // The frame count check keeps the division below from dividing by zero.
      if (b != nullptr && b == current && b->frameCount > 0) {
        // The offset becomes a percentage, which is also pixels in a box 100 wide: 11025 of 44100
        // frames gives 25. Widening to 64 bits first keeps the product from overflowing at offsets
        // above 21474836.
        const float at = static_cast<float>(static_cast<int64_t>(s->playOffset) * 100 / b->frameCount);
        page->Box(x + at, y, 1, line, kBlue);
      }
    }
    y += line;
  }
}
