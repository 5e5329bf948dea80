// A layer game (the archive header's major version is 2 or more) through the whole load: the header
// reader sets the one flag, so versioned sprite entries keep their speed fields and "#" is an
// ordinary character; an old-style game keeps "#" as a line break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/line_breaks.h"
#include "runner/main_loop.h"
#include "runner_game_fixture.h"
#include "runtime/console.h"
#include "runtime/services.h"
#include "support/builtin_call.h"
#include "world/object_type.h"

namespace {

struct Seen {
  bool layerGame = false;
  double frames = -1, speed = -1, speedType = -1;
  double hashWidth = -1, plainWidth = -1, hashHeight = -1, plainHeight = -1;
};
Seen g_seen;

Seen RunGame(uint32_t majorVersion) {
  rungame::Reset();
  g_seen = Seen{};
  rungame::Behaviour(0) = [](CInstance*) {
    g_seen.layerGame = LayerGame;
    if (Version2Mode) {  // the speed builtins exist in layer games only
      g_seen.frames = vm::RealOf("sprite_get_number", {vm::Num(0)});
      g_seen.speed = vm::RealOf("sprite_get_speed", {vm::Num(0)});
      g_seen.speedType = vm::RealOf("sprite_get_speed_type", {vm::Num(0)});
    }
    g_seen.hashWidth = vm::RealOf("string_width", {vm::Str("a#b")});
    g_seen.plainWidth = vm::RealOf("string_width", {vm::Str("a")});
    g_seen.hashHeight = vm::RealOf("string_height", {vm::Str("a#b")});
    g_seen.plainHeight = vm::RealOf("string_height", {vm::Str("a")});
    RunState_SetPendingRoomChange(kRoomChangeEndGame);
  };
  rungame::GameSpec game;
  game.majorVersion = majorVersion;
  lumarc::SpriteSpec sprite;
  sprite.name = "spr_walk";
  sprite.versioned = true;
  sprite.playbackSpeed = 12.5f;
  sprite.speedType = 1;
  sprite.frames = {-1, -1, -1};
  game.sprites = {sprite};
  game.objects = {{"obj_probe", false, {{EVENT_CREATE, 0, 0}}}};
  game.rooms = {{"rm_probe", 60, false, -1, {{0, 0, 0, 100001}}}};
  game.roomOrder = {0};
  game.lastInstanceId = 100001;
  const std::string path = rungame::WriteArchive(game, "layer_game_" + std::to_string(majorVersion));
  EXPECT_EQ(rungame::RunRunner({"-headless", "-game", path}), 0);
  const Seen seen = g_seen;
  Version2Mode = false;
  return seen;
}

TEST(LayerGame, TheHeaderMakesALayerGameWithVersionedSpritesAndHashAsACharacter) {
  const Seen layered = RunGame(2);
  EXPECT_TRUE(layered.layerGame);
  EXPECT_EQ(layered.frames, 3.0);
  EXPECT_EQ(layered.speed, 12.5);
  EXPECT_EQ(layered.speedType, 1.0);
  ASSERT_GT(layered.plainWidth, 0.0);
  EXPECT_GT(layered.hashWidth, layered.plainWidth);  // three characters on one line
  EXPECT_EQ(layered.hashHeight, layered.plainHeight);

  const Seen oldStyle = RunGame(1);
  EXPECT_FALSE(oldStyle.layerGame);
  EXPECT_EQ(oldStyle.hashWidth, oldStyle.plainWidth);  // "a" and "b" on two lines
  EXPECT_EQ(oldStyle.hashHeight, 2 * oldStyle.plainHeight);
}

}  // namespace
