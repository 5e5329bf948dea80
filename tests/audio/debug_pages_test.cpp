// The debug overlay's audio pages as the overlay gets them: the rows of texts and boxes.
#include <string>
#include <vector>

#include "audio/al/kwopenal.h"
#include "audio/audio_debug.h"
#include "audio_fixture.h"

namespace {

std::vector<std::string> Rows(const OverlayPage& page) {
  std::vector<std::string> rows;
  char line[160];
  for (const OverlayPageBox& b : page.boxes) {
    std::snprintf(line, sizeof line, "box %g,%g %gx%g %08x", b.x, b.y, b.width, b.height, b.colour);
    rows.emplace_back(line);
  }
  for (const OverlayPageText& t : page.texts) {
    std::snprintf(line, sizeof line, "%g,%g %08x/%08x ", t.x, t.y, t.outline, t.colour);
    rows.push_back(line + t.text);
  }
  return rows;
}

constexpr OverlayPageMetrics kMetrics{30, 50, 80, 15};

class debug_SourcesPage : public AudioSystemTest {};

// Two playing sources, one with two queued buffers half a quarter in, one on a buffer of its own; a
// source that never played has no row.
TEST_F(debug_SourcesPage, ARowPerPlayingSourceWithItsBuffersAndBoxes) {
  uint32_t sources[3] = {};
  alGenSources(3, sources);
  uint32_t buffers[3] = {};
  alGenBuffers(3, buffers);
  const std::vector<int16_t> samples(1000, 0);
  const char* names[3] = {"drums", "bass", "click"};
  for (int i = 0; i < 3; ++i) {
    alBufferData(buffers[i], AL_FORMAT_MONO16, samples.data(), 2000, 44100);
    AudioSetBufferName(buffers[i], names[i]);
  }
  alSourceQueueBuffers(sources[0], 2, buffers);
  alSourcef(sources[0], AL_GAIN, 0.5f);
  alSourcei(sources[1], AL_BUFFER, static_cast<int32_t>(buffers[2]));
  alSourcePlay(sources[0]);
  alSourcePlay(sources[1]);
  {
    ContextLock lock(context_);
    context_->sources[0]->playOffset = 250;
  }
  OverlayPage page;
  AudioDebug_Draw(kMetrics, &page);
  const std::vector<std::string> expected = {
      "box 340,130 100x15 ffffffff",
      "box 365,130 1x15 ff0000ff",
      "box 445,130 100x15 ffffffff",
      "10,100 0ff00000/ffffffff Audio Debug!",
      "10,115 0ff00000/ffffffff Active Sources",
      "10,130 0ff00000/ffffffff 1",
      "40,130 0ff00000/ffffffff 1",
      "70,130 0ff00000/ffffffff 0",
      "100,130 0ff00000/ffffffff 2",
      "130,130 0ff00000/ffffffff 32768",
      "180,130 0ff00000/ffffffff drums     ",
      "260,130 0ff00000/ffffffff 000000fa",
      "380,130 0ff00000/ff0000ff 1",
      "485,130 0ff00000/ff0000ff 2",
      "10,145 0ff00000/ffffffff 2",
      "40,145 0ff00000/ffffffff 3",
      "70,145 0ff00000/ffffffff 0",
      "100,145 0ff00000/ffffffff 0",
      "130,145 0ff00000/ffffffff 65536",
      "180,145 0ff00000/ffffffff click     ",
      "260,145 0ff00000/ffffffff 00000000",
  };
  EXPECT_EQ(Rows(page), expected);

  // Without a current context the page is empty.
  alcMakeContextCurrent(nullptr);
  OverlayPage none;
  AudioDebug_Draw(kMetrics, &none);
  EXPECT_TRUE(none.texts.empty() && none.boxes.empty());
  alcMakeContextCurrent(context_);
}

}  // namespace
