// The score reader and the synth behind the game's sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/sound/score.h"
#include "tools/sound/sound_list.h"
#include "tools/sound/synth.h"

namespace {

namespace fs = std::filesystem;

// Short scores written as text go through the parser and the renderer, and small folders go
// through the folder readers, with the results compared to values worked out by hand. Faults are
// matched by a piece of their error text. Rendered samples are judged by length, loudest value and
// loop step. The folder tests build a throwaway directory with a random suffix, break one thing at
// a time and remove the directory at the end.
TEST(sound_assets_Score, FaultsNameTheirFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages that begin with x.score:N pin the 1-based line as well, so 'a: h4' as the third line
  // must report 3. The two beats 2 tracks, with voices of 3 and 1.5 beats, show that a voice must
  // fill the loop exactly, neither over nor under.
  const Case cases[] = {
      {"sound 0 x\nvoice a pulse\na: h4", "x.score:3: bad note 'h4'"},
      {"voice a pulse\na: c4", "x.score:2: no 'sound' or 'track' line"},
      {"track 0 t\nvoice a pulse\na: c4", "a track needs 'beats'"},
      {"track 0 t\nbeats 2\nvoice a pulse\na: c4:3", "voice 'a' runs 3.000000 beats, not the loop's 2"},
      {"track 0 t\nbeats 2\nvoice a pulse\na: c4:1.5", "voice 'a' runs 1.500000 beats, not the loop's 2"},
      {"sound 0 x\nvoice a pulse wobble 3", "x.score:2: unknown voice setting 'wobble'"},
      {"sound 0 x\nvoice a pulse duty 1", "duty must lie between 0 and 1"},
      {"sound 0 x\nvoice a pulse\na: [ c4 d4", "x.score:3: '[' without ']xN'"},
      {"sound 0 x\nvoice a pulse\na: [ c4 ]x0", "a repeat closes with ]xN"},
      {"sound 0 x\nvoice a pulse\nb: c4", "x.score:3: notes for an unknown voice 'b'"},
      {"sound 0 x\nvoice a pulse\na: -", "'-' holds the note just before it"},
      {"sound 0 x\npeak 0\nvoice a pulse", "x.score:2: peak lies between -40 and -0.1 dBFS"},
      {"sound 0 x\nsound 1 y", "x.score:2: a score holds one sound"},
      {"sound 0 x\nbeats 4\nvoice a pulse\na: c4", "'beats' is for tracks"},
  };
  for (const Case& c : cases) {
    tsynth::Score s;
    std::string error;
    // A non-fatal check, so one wrong message does not hide the cases after it.
    EXPECT_FALSE(tsynth::ParseScore(c.text, "x.score", &s, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\ngave: " << error;
  }
}

TEST(sound_assets_Score, NotesRepeatsHoldsGlidesAndComments) {
  tsynth::Score s;
  std::string error;
  // L0.5 sets the default length, so the repeated pair starts at 0, 0.5, 1 and 1.5. The '-'
  // lengthens the last f#4 to one beat, ending at 2.5, and r:1 rests until 3.5. The glide's own
  // 1/3 beat does not change the default, so e4 is half a beat again. The bar line takes no time.
  ASSERT_TRUE(tsynth::ParseScore("# a comment\nsound 3 x  # another\ntempo 90\n"
                                 "voice a pulse duty 0.25 vibrato 10 5 100\n"
                                 "a: L0.5 [c4 f#4]x2 - | r:1 bb3>c5:1/3 v0.5 e4\n",
                                 "x.score", &s, &error))
      << error;
  EXPECT_EQ(s.index, 3);
  EXPECT_EQ(s.name, "x");
  EXPECT_EQ(s.tempo, 90.0);
  EXPECT_EQ(s.voices[0].duty, 0.25);
  EXPECT_EQ(s.voices[0].vibratoDelayMs, 100.0);
  struct Want {
    double start, beats, semitone, slideTo, velocity;
  };
  // Pitches are semitone numbers with c4 at 60, so bb3 is 58 and c5 is 72. A note without a glide
  // has slideTo equal to its own semitone.
  const Want want[] = {
      {0.0, 0.5, 60, 60, 1}, {0.5, 0.5, 66, 66, 1}, {1.0, 0.5, 60, 60, 1}, {1.5, 1.0, 66, 66, 1},
      {3.5, 1.0 / 3.0, 58, 72, 1}, {3.5 + 1.0 / 3.0, 0.5, 64, 64, 0.5},
  };
  // Fatal on a mismatch, because the loop below indexes the parsed notes by the length of the
  // wanted list.
  ASSERT_EQ(s.notes[0].size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const tsynth::NoteEvent& e = s.notes[0][i];
    // Starts and lengths are sums and thirds, so they may differ by a few units in the last place;
    // pitches and velocity must match exactly.
    EXPECT_DOUBLE_EQ(e.startBeat, want[i].start) << i;
    EXPECT_DOUBLE_EQ(e.beats, want[i].beats) << i;
    EXPECT_EQ(e.semitone, want[i].semitone) << i;
    EXPECT_EQ(e.slideTo, want[i].slideTo) << i;
    EXPECT_EQ(e.velocity, want[i].velocity) << i;
  }
}

TEST(sound_assets_Synth, Exp2IsExactOnWholeNumbersAndCloseElsewhere) {
  for (double x : {-30.0, -1.0, 0.0, 1.0, 10.0}) EXPECT_EQ(tsynth::Exp2(x), std::ldexp(1.0, static_cast<int>(x)));
  // The ratio makes the tolerance relative. At -12.3 the value is only about 0.0002, where an
  // absolute 1e-13 would be a much looser test.
  for (double x : {-12.3, -0.5, 0.25, 0.999, 3.7, 7.0 / 12.0}) {
    EXPECT_NEAR(tsynth::Exp2(x) / std::exp2(x), 1.0, 1e-13) << x;
  }
}

TEST(sound_assets_Synth, TrackTailsWrapIntoTheStartAndEffectsEndOnSilence) {
  // A note on the last beat whose release outlasts the loop.
  const char* body = "tempo 60\nvoice a triangle attack 1 decay 0 sustain 1 release 400\na: r:3 a4:1\n";
  tsynth::Score track, effect;
  std::string error;
  // The same body serves both kinds: r:3 and a4:1 fill the track's 4 beats, while the effect gets
  // no 'beats' line because that is refused outside tracks. At tempo 60 a beat is one second, so
  // the release runs from 4.0 to 4.4 seconds.
  ASSERT_TRUE(tsynth::ParseScore(std::string("track 0 t\nbeats 4\n") + body, "t", &track, &error)) << error;
  ASSERT_TRUE(tsynth::ParseScore(std::string("sound 0 e\n") + body, "e", &effect, &error)) << error;
  const std::vector<int16_t> t = tsynth::Render(track);
  const std::vector<int16_t> e = tsynth::Render(effect);
  ASSERT_EQ(t.size(), 2u * 4u * 44100u);  // left and right
  // One channel: 4 seconds are 176400 samples and the 400 ms release adds 400 * 441 / 10 = 17640,
  // giving 194040. Nothing wraps, so the tail makes the effect longer.
  ASSERT_EQ(e.size(), 4u * 44100u + 400u * 441u / 10u);
  // The range counts samples, not frames, so 100 ms is 4410 for the effect but 2 * 4410 for the
  // two-channel track. Widening before abs keeps -32768 in range.
  auto loudest = [](const std::vector<int16_t>& s, size_t from, size_t to) {
    int32_t m = 0;
    for (size_t i = from; i < to; ++i) m = std::max(m, std::abs(static_cast<int32_t>(s[i])));
    return m;
  };
  // The track's first 100 ms carry the release; the effect's are silent and its end fades out.
  EXPECT_GT(loudest(t, 0, 2 * 4410), 5000);
  EXPECT_EQ(loudest(e, 0, 4410), 0);
  const tsynth::Levels l = tsynth::MeasureLevels(t, 2);
  EXPECT_LE(l.loopStep, l.largestStep);
  // The score has no 'peak' line, so this is the level a track gets by default.
  EXPECT_NEAR(l.peakDb, -1.0, 0.01);
  EXPECT_EQ(e.back(), 0);
  // The same score renders the same samples.
  EXPECT_EQ(tsynth::Render(track), t);
}

// A track places each voice between the left and the right channel with the two gains' squares
// adding to 1; an effect stays one channel.
TEST(sound_assets_Synth, TrackVoicesArePlacedByTheirPan) {
  struct Case {
    const char* pan;
    double left, right;  // the channels' peaks against the louder one
  };
  // Power splits as (1 - pan) / 2 and (1 + pan) / 2. For 0.6 that is 0.2 and 0.8, and the
  // amplitude ratio is sqrt(0.2 / 0.8) = 0.5.
  const Case cases[] = {
      {"0", 1.0, 1.0}, {"-1", 1.0, 0.0}, {"1", 0.0, 1.0}, {"0.6", 0.5, 1.0},  // 0.2 against 0.8 in power
  };
  for (const Case& c : cases) {
    tsynth::Score score;
    std::string error;
    const std::string text =
        std::string("track 0 t\nbeats 4\ntempo 60\nvoice a triangle sustain 1 pan ") + c.pan + "\na: a4:4\n";
    ASSERT_TRUE(tsynth::ParseScore(text, "t", &score, &error)) << error;
    const std::vector<int16_t> s = tsynth::Render(score);
    ASSERT_EQ(s.size(), 2u * 4u * 44100u);
    int32_t peak[2] = {0, 0};
    // Samples alternate left and right, so the parity of the index picks the channel.
    for (size_t i = 0; i < s.size(); ++i) peak[i % 2] = std::max(peak[i % 2], std::abs(static_cast<int32_t>(s[i])));
    // Dividing by the louder channel removes the render's overall level from the comparison, and
    // the double keeps the division from being an integer one.
    const double louder = std::max(peak[0], peak[1]);
    EXPECT_NEAR(peak[0] / louder, c.left, 0.01) << "pan " << c.pan;
    EXPECT_NEAR(peak[1] / louder, c.right, 0.01) << "pan " << c.pan;
  }
  tsynth::Score effect, wide;
  std::string error;
  // An effect may carry a pan setting; it is accepted and the result still has one channel.
  ASSERT_TRUE(tsynth::ParseScore("sound 0 e\ntempo 60\nvoice a triangle pan -1\na: a4:1\n", "e", &effect, &error));
  EXPECT_EQ(tsynth::Channels(effect), 1);
  EXPECT_FALSE(tsynth::ParseScore("track 0 t\nbeats 1\nvoice a triangle pan 1.5\na: a4\n", "t", &wide, &error));
  EXPECT_NE(error.find("pan"), std::string::npos) << error;
}

TEST(sound_assets_Score, AFolderMustNameAndNumberItsScores) {
  const fs::path root = fs::path(testing::TempDir()) / ("sound_scores_" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "music");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // LoadScores looks for it.
  auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(root / p) << text; };
  const std::string voice = "voice a pulse\na: c5\n";
  write("blip.score", "sound 0 blip\n" + voice);
  write("music/00-loop.score", "track 0 loop\nbeats 1\n" + voice);
  std::vector<tsynth::Score> scores;
  std::string error;
  ASSERT_TRUE(tsynth::LoadScores(root.string(), &scores, &error)) << error;
  ASSERT_EQ(scores.size(), 2u);
  // Effects come ahead of tracks in the loaded list.
  EXPECT_FALSE(scores[0].isTrack);
  EXPECT_TRUE(scores[1].isTrack);

  write("music/02-next.score", "track 2 next\nbeats 1\n" + voice);
  EXPECT_FALSE(tsynth::LoadScores(root.string(), &scores, &error));
  EXPECT_NE(error.find("track 2 where 1 comes next"), std::string::npos) << error;
  // The bad track has to go, or its numbering fault could be reported in place of the name fault
  // tested next.
  fs::remove(root / "music/02-next.score");

  // Number 1 rightly follows blip's 0, so the mismatch between beep.score and the name boop is the
  // only fault.
  write("beep.score", "sound 1 boop\n" + voice);
  EXPECT_FALSE(tsynth::LoadScores(root.string(), &scores, &error));
  EXPECT_NE(error.find("should be named boop.score"), std::string::npos) << error;
  fs::remove_all(root);
}

TEST(sound_assets_List, ReadsTheFilesInOrderAndRefusesBrokenLists) {
  const fs::path root = fs::path(testing::TempDir()) / ("sound_list_" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "music");
  // Neither file is real audio: the reader hands the bytes over without decoding them.
  std::ofstream(root / "a.wav") << "RIFFa";
  std::ofstream(root / "music/00-x.ogg") << "OggSx";
  // Each call replaces the whole sounds.txt and closes it before reading, so no case sees lines
  // from the one before.
  auto read = [&](const std::string& list, std::vector<tsynth::SoundFile>* files, std::string* error) {
    std::ofstream(root / "sounds.txt", std::ios::trunc) << list;
    return tsynth::ReadSoundFolder(root.string(), files, error);
  };
  std::vector<tsynth::SoundFile> files;
  std::string error;
  ASSERT_TRUE(read("sound 0 a a.wav\ntrack 0 x music/00-x.ogg\n", &files, &error)) << error;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a");
  EXPECT_FALSE(files[0].isTrack);
  EXPECT_EQ(std::string(files[0].bytes.begin(), files[0].bytes.end()), "RIFFa");
  EXPECT_TRUE(files[1].isTrack);
  EXPECT_EQ(files[1].path, "music/00-x.ogg");
  // Writing the list from the parsed files must give back the text they were read from.
  EXPECT_EQ(tsynth::SoundList(files), "sound 0 a a.wav\ntrack 0 x music/00-x.ogg\n");

  struct Case {
    const char* list;
    const char* message;
  };
  // Numbers start at 0 for each kind, and sounds must precede tracks: in the second case sound 0
  // is the first of its kind but is refused for following a track.
  const Case cases[] = {
      {"sound 1 a a.wav\n", "sounds.txt:1: sound 1 out of order"},
      {"track 0 x music/00-x.ogg\nsound 0 a a.wav\n", "sounds.txt:2: sound 0 out of order"},
      {"sound 0 a\n", "sounds.txt:1: expected"},
      {"noise 0 a a.wav\n", "sounds.txt:1: expected"},
      {"sound 0 a ../a.wav\n", "must lie inside the folder"},
      {"sound 0 b b.wav\n", "b.wav cannot be read"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read(c.list, &files, &error)) << c.list;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.list << "\ngave: " << error;
  }
  fs::remove_all(root);
  EXPECT_FALSE(tsynth::ReadSoundFolder(root.string(), &files, &error));
  EXPECT_NE(error.find("sounds.txt: cannot be read"), std::string::npos) << error;
}

}  // namespace
