// The game's archive as the runner loads it: the header and options, the one room with obj_game,
// and the assets at the indices the game's scripts name them by.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/options.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "data/file_layer.h"
#include "game/core/assets.h"
#include "game/support/game_harness.h"
#include "room/running_room.h"
#include "room/room.h"
#include "input/window.h"
#include "runtime/memory_manager.h"
#include "support/builtin_call.h"
#include "world/instance.h"

namespace {

using gametest::GameHarness;

// Checks the loaded game against fixed expectations: options, room, asset tables, sound bytes,
// music folder and bundled room file. One harness is started for the whole suite and shared
// through a static pointer, so every test queries the same running game and should leave its state
// as it was. Assets are mostly looked up by index through the runner's builtins, which is how a
// shifted index shows. The sound and room file tests also read reference files from disk and
// compare them with the bytes the runner holds.
class core_Archive : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    h_ = new GameHarness;
    // The harness is stored in h_ before it starts, so TearDownTestSuite still frees it when the
    // start fails.
    ASSERT_TRUE(h_->Start()) << h_->Error();
  }
  static void TearDownTestSuite() {
    delete h_;
    h_ = nullptr;
  }
  static GameHarness* h_;
};
GameHarness* core_Archive::h_ = nullptr;

TEST_F(core_Archive, TheOptionsAndTheRoomAreTheGames) {
  EXPECT_TRUE(g_Options.newAudioSystem);
  EXPECT_TRUE(g_Options.showCursor);
  EXPECT_TRUE(g_Options.altEnterFullscreen);
  EXPECT_FALSE(g_Options.freezeWhenInactive);
  EXPECT_EQ(g_Options.scale, -1);
  EXPECT_EQ(g_Options.sleepMargin, 15);
  EXPECT_TRUE(g_Options.hasDrawColour);
  // 4294967295 is 0xFFFFFFFF, all 32 bits set; the u suffix keeps the comparison unsigned.
  EXPECT_EQ(g_Options.drawColour, 4294967295u);
  // Wrapping the literal in std::string makes this a comparison of text, not of pointers.
  EXPECT_EQ(Window_GetCaption(), std::string("Tarnwhistle"));

  // A fatal check, because the lines after it read through the pointer.
  ASSERT_NE(g_RunRoom, nullptr);
  EXPECT_EQ(g_RunRoom->m_width, 512);
  EXPECT_EQ(g_RunRoom->m_height, 512);
  EXPECT_EQ(g_RunRoom->m_speed, 60);
  // The mask drops the top byte, so only the 24 colour bits have to be zero, which is black.
  EXPECT_EQ(g_RunRoom->m_colour & 0xFFFFFFu, 0u);
  ASSERT_NE(game::GameInstance(), nullptr);
  EXPECT_EQ(game::GameInstance()->m_id, 100000);
  EXPECT_EQ(game::GameInstance()->m_x, 0);
  EXPECT_EQ(game::GameInstance()->m_y, 0);
}

TEST_F(core_Archive, ObjectsSpritesSoundsAndShadersSitAtTheirIndices) {
  // Index and name are checked as a pair, so a reordered object list fails here even when every
  // name still exists. Parents are compared as raw object indices, so they too depend on that
  // order.
  const struct {
    int32_t index;
    const char* name;
    int32_t parent;
  } objects[] = {{obj::obj_game, "obj_game", -100},         {obj::obj_effect, "obj_effect", -100},
                 {obj::obj_gameobject, "obj_gameobject", -100}, {obj::obj_expobject, "obj_expobject", -100},
                 {obj::obj_exp_player, "obj_exp_player", 3}, {obj::obj_exp_monster, "obj_exp_monster", 3}};
  for (const auto& o : objects) {
    EXPECT_EQ(vm::Call("object_get_name", {vm::Num(o.index)}).Text(), o.name);
    EXPECT_EQ(vm::Call("object_get_parent", {vm::Num(o.index)}).Real(), o.parent) << o.name;
  }

  // The numeric columns are doubles because Real() results are compared with them exactly. The
  // offsets are the sprite's origin: spr_fx_smoke, 8 by 8 with 4, 4, is held at its centre, while
  // spr_hero_swim, 64 by 56 with 32, 56, is held at the middle of its bottom edge.
  const struct {
    int32_t index;
    const char* name;
    double width, height, frames, xoffset, yoffset;
  } sprites[] = {
      {spr::spr_font_big, "spr_font_big", 6, 8, 94, 0, 0},
      {spr::spr_treasure_screen, "spr_treasure_screen", 128, 128, 15, 0, 0},
      {spr::spr_font_thin, "spr_font_thin", 6, 8, 94, 0, 0},
      {spr::spr_fx_smoke, "spr_fx_smoke", 8, 8, 4, 4, 4},
      {spr::spr_font_tiny, "spr_font_tiny", 4, 6, 95, 0, 0},
      {spr::spr_title, "spr_title", 128, 128, 9, 0, 0},
      {spr::spr_palette, "spr_palette", 16, 16, 1, 8, 8},
      {spr::spr_cursor_menu, "spr_cursor_menu", 8, 8, 6, 0, 0},
      {spr::spr_monsters, "spr_monsters", 128, 72, 20, 0, 0},
      {spr::spr_hero_swim, "spr_hero_swim", 64, 56, 4, 32, 56},
      {spr::spr_exp_jacket, "spr_exp_jacket", 24, 24, 2, 12, 24},
      {spr::spr_exp_doorway, "spr_exp_doorway", 16, 16, 1, 0, 0},
  };
  for (const auto& s : sprites) {
    const std::vector<RValue> at = {vm::Num(s.index)};
    EXPECT_EQ(vm::Call("sprite_get_name", at).Text(), s.name);
    EXPECT_EQ(vm::Call("sprite_get_width", at).Real(), s.width) << s.name;
    EXPECT_EQ(vm::Call("sprite_get_height", at).Real(), s.height) << s.name;
    EXPECT_EQ(vm::Call("sprite_get_number", at).Real(), s.frames) << s.name;
    EXPECT_EQ(vm::Call("sprite_get_xoffset", at).Real(), s.xoffset) << s.name;
    EXPECT_EQ(vm::Call("sprite_get_yoffset", at).Real(), s.yoffset) << s.name;
  }

  // The position in this array is the sound's index, so a new sound in the middle would shift all
  // later ones. For example nau_talk stands at 15, the number the length check in the sound bytes
  // test uses.
  const char* const sounds[17] = {"nau_move",        "nau_swap",        "nau_place",       "nau_alarm",
                                  "nau_critical",    "nau_hurt_monster", "nau_hurt_player", "nau_kill_player",
                                  "nau_kill_monster", "nau_clear_A",     "nau_clear_B",     "nau_clear_C",
                                  "nau_clear_D",     "nau_answer_YES",  "nau_answer_NO",   "nau_talk",
                                  "nau_combat"};
  for (int32_t i = 0; i < 17; ++i) EXPECT_EQ(vm::Call("audio_get_name", {vm::Num(i)}).Text(), sounds[i]);

  // The palette shaders compile on the device.
  EXPECT_TRUE(vm::Call("shader_is_compiled", {vm::Num(shd::shd_overlord_flat)}).Real() > 0.5);
  // The builtin answers with a number, so anything above 0.5 is read as true.
  EXPECT_TRUE(vm::Call("shader_is_compiled", {vm::Num(shd::shd_overlord_fog)}).Real() > 0.5);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes untranslated, and the stream buffer iterator does not skip
// whitespace. A file that cannot be opened gives an empty vector instead of an error, so callers
// check the size themselves.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The archive's sounds are the synth's effects, byte for byte: a WAV the runner reads and times.
TEST_F(core_Archive, TheSoundsCarryTheRenderedEffects) {
  for (int32_t i = 0; i < 17; ++i) {
    const std::string name = vm::Call("audio_get_name", {vm::Num(i)}).Text();
    const std::vector<uint8_t> rendered = ReadBytes(fs::path(LUMENAR_SOUND_DIR) / (name + ".wav"));
    // A plain PCM WAV header takes 44 bytes, so a longer file has something after it. This also
    // stops the test when the file could not be read.
    ASSERT_GT(rendered.size(), 44u) << name;
    const AudioSound* sound = Audio_GetSound(i);
    ASSERT_NE(sound, nullptr) << name;
    // The sizes must match before the bytes are compared: std::equal reads rendered.size() bytes
    // from audioData and has no bound of its own for that side.
    ASSERT_EQ(sound->audioSize, rendered.size()) << name;
    EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), sound->audioData)) << name;
  }
  // The talk blip is one short syllable, repeated every few frames while text runs.
  const double talk = vm::Call("audio_sound_length", {vm::Num(15)}).Real();
  // At the room's 60 steps a second these limits are about 2 and 5 steps (0.03 * 60 = 1.8 and 0.08
  // * 60 = 4.8).
  EXPECT_GT(talk, 0.03);
  EXPECT_LT(talk, 0.08);
}

// The music folder beside the program: the synth's sixteen tracks, which the runner's streams play,
// and nothing else the game's scan would number.
TEST_F(core_Archive, TheMusicFolderHoldsTheSixteenTracksThatStream) {
  const char* const tracks[16] = {"00-threshold", "01-meadow", "02-cellar",   "03-lanterns", "04-ghost",  "05-tide",
                                  "06-workshop",  "07-attic",  "08-orchard",  "09-title",    "10-skirmish",
                                  "11-clockwork", "12-depths", "13-mirror",   "14-hubris",   "15-credits"};
  std::vector<std::string> found;
  // Every entry is collected, whatever its extension, so a stray file or subfolder makes the
  // comparison fail.
  for (const fs::directory_entry& e : fs::directory_iterator(h_->ProgramFolder() + "/music")) {
    found.push_back(e.path().filename().string());
  }
  // Directory iteration has no fixed order. The expected list needs no sort, since its two-digit
  // prefixes already put it in text order, with 09 before 10.
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected;
  for (const char* t : tracks) expected.push_back(std::string(t) + ".ogg");
  EXPECT_EQ(found, expected);

  for (const std::string& file : expected) {
    const std::string path = h_->ProgramFolder() + "/music/" + file;
    const vm::Result stream = vm::Call("audio_create_stream", {vm::Str(path.c_str())});
    ASSERT_GE(stream.Real(), 0) << path;
    // The length is read from the stream the first time a position is asked for.
    AudioSound* sound = Audio_GetSound(stream.Id());
    ASSERT_NE(sound, nullptr) << path;
    COggAudio_ReadSoundInfo(sound);
    EXPECT_GT(sound->length, 15.0) << path;  // a looping piece, not a tone
    EXPECT_EQ(sound->sampleRate, 44100) << path;
    EXPECT_EQ(sound->channels, 2) << path;  // the voices placed left and right
    // Closing each stream before the next one opens means a passing run leaves none of them behind
    // in the shared game.
    vm::Call("audio_destroy_stream", {vm::Num(stream.Real())});
  }
}

// The room file is bundled with the program: the game reads the world from the program folder
// through the file layer, as worldgen wrote it.
TEST_F(core_Archive, TheRoomFileIsABundledFile) {
  EXPECT_TRUE(LoadSave_BundleFileExists("EXPLORE.ini"));
  EXPECT_TRUE(vm::Call("file_exists", {vm::Str("EXPLORE.ini")}).Real() > 0.5);
  int64_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile("EXPLORE.ini", &size);
  ASSERT_NE(bytes, nullptr);
  // The bytes are copied out first, because the buffer goes back to the memory manager on the next
  // line.
  const std::vector<uint8_t> read(bytes, bytes + size);
  MemoryManager::Release(bytes);
  const std::vector<uint8_t> built = ReadBytes(LUMENAR_EXPLORE_INI);
  // Two empty vectors would compare equal, so an unreadable reference file has to fail here.
  ASSERT_FALSE(built.empty());
  // Comparing inside EXPECT_TRUE keeps the failure output to the message instead of printing the
  // bytes of both files.
  EXPECT_TRUE(read == built) << "the program folder's EXPLORE.ini is not the one worldgen wrote";
}

}  // namespace
