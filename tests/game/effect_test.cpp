// Effects and the drawing helpers in the running game, driven as the scenes drive them: withs over
// obj_effect performing user events 0 (update), 2 (draw) and 4 (remove).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/core/assets.h"
#include "game/core/render_path.h"
#include "game/support/shared_game_test.h"
#include "game_link.h"
#include "support/builtin_call.h"

namespace {

using gapi::Value;

// Script colours keep red in the low byte, so a script colour of 255 reads back as this value,
// with red in bits 16 to 23.
constexpr uint32_t kRed = 0xFFFF0000u;  // read back as 0xAARRGGBB
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kSize = 128;
constexpr double kWhite = 16777215;

// obj_game as self and other, as a scene script runs.
struct InGame {
  // The frame lasts as long as the InGame object, so helpers declare one as a local ahead of their
  // with loops and builtin calls.
  gapi::Frame frame{"effect test", game::GameInstance(), game::GameInstance()};
};

// Runs one user event on the live effects. OnEffects(0) is one update of them all, which lets a
// test count updates exactly without stepping the whole game.
void OnEffects(int32_t event) {
  InGame in;
  for (game::With w(obj::obj_effect); w.Next();) bi::event_user(event);
}

// A with over an id visits the instance if it is still there, so the first Next() tells whether
// the effect lives. An effect removed by user event 4 is gone from here at once, without a game
// step between.
bool Alive(const Value& id) {
  InGame in;
  game::With w(gapi::TruncInt32(id.Real()));
  return w.Next();
}

// The field is passed as a SelfVar and not as a value because it is read against the instance the
// with has made current. Returning inside the loop takes the first match; an id with no instance
// gives Undefined.
Value Field(const Value& id, game::SelfVar& v) {
  InGame in;
  for (game::With w(gapi::TruncInt32(id.Real())); w.Next();) return v.get();
  return Value::Undefined();
}

// Effects still waiting out their delay are counted too, though they are not drawn yet.
int32_t CountEffects() {
  InGame in;
  int32_t n = 0;
  for (game::With w(obj::obj_effect); w.Next();) ++n;
  return n;
}

// Fills the render surface with a colour and alpha, replacing what is there. Between frames the
// device ignores clears, so this draws the fill.
void FillSurface(double surface, double colour, double alpha) {
  // The target stays set when the function returns, so the caller can go on drawing into the
  // surface; the caller must reset it afterwards.
  vm::Call("surface_set_target", {vm::Num(surface)});
  // With normal blending a fill of alpha 0 would leave the old pixels standing. Source one and
  // destination zero write the colour and the alpha as they are.
  vm::Call("draw_set_blend_mode_ext", {vm::Num(2), vm::Num(1)});  // source one, destination zero
  vm::Call("draw_set_alpha", {vm::Num(alpha)});
  vm::Call("draw_set_colour", {vm::Num(colour)});
  // The far corner is part of the rectangle, so 0 to 127 covers all 128 pixels. FrameSprite's
  // 32-pixel surface is filled by the same call, the rest falling outside it.
  vm::Call("draw_rectangle", {vm::Num(0), vm::Num(0), vm::Num(kSize - 1), vm::Num(kSize - 1), vm::Num(0)});
  // The blend mode and alpha go back to normal here, but the draw colour stays at the fill's
  // colour. Drawing that follows has to choose its own.
  vm::Call("draw_set_blend_mode", {vm::Num(0)});
  vm::Call("draw_set_alpha", {vm::Num(1)});
}

// Starts a test with no effects in the game, since the helpers act on whatever obj_effect
// instances exist: a leftover would be updated, counted and drawn along with the test's own. Tests
// also call SetUp themselves to begin again between cases. Sprite and Physics shorten the long
// creation scripts to the arguments these tests vary.
class effect_Fixture : public gametest::SharedGameTest {
 protected:
  void SetUp() override {
    {
      InGame in;
      for (game::With w(obj::obj_effect); w.Next();) bi::instance_destroy({});
    }
    // The inner block has ended the test's own frame before the game is stepped.
    harness_->Step();
  }
  // What is not a parameter is neutral: white, scale 1, growth 1, no angle and no spin. The
  // default outline of -1 draws none.
  static Value Sprite(double x, double y, double z, double frame, double anispeed, double delay, double lifespan,
                      double outline = -1) {
    return harness_->Call(script::scr_effect_create_sprite, {x, y, z, spr::spr_fx_smoke, frame, anispeed, 16777215,
                                                             outline, 1, 1, 1, 1, 0, 0, delay, lifespan});
  }
  // Sets motion along x and leaves y and z at rest, with speed 0, drag 1 and gravity 0 for both.
  static Value Physics(const Value& e, double xspeed, double xdrag = 1, double xgrav = 0) {
    return harness_->Call(script::scr_effect_physics, {e, xspeed, 0, 0, xdrag, 1, 1, xgrav, 0, 0});
  }
};

class effect_Update : public effect_Fixture {};

// One sprite effect of the four-frame smoke at x 10 moving 1 a update, updated `updates` times.
TEST_F(effect_Update, CountdownsAnimationAndMoveFollowTheUpdateOrder) {
  // The expected frames below rest on a count of four: a frame of -1 wraps to 3, and half speed
  // reaches 4 on the eighth update.
  ASSERT_EQ(bi::sprite_get_number(spr::spr_fx_smoke).Real(), 4);
  // Stands for a value that is not compared, because the effect has ended. NaN equals nothing, so
  // a case using it must be skipped before the comparisons.
  const double kAny = NAN;
  // The effect starts at x 10 and moves 1 in an update that is not spent waiting, so x minus 10 is
  // the number of moves made.
  struct Case {
    const char* what;
    double frame, anispeed, delay, lifespan;
    int32_t updates;
    bool alive;
    double x, frameAfter;
  };
  // Two cases traced. Delay 2 with lifespan 2: the first update waits, the second moves to x 11
  // and counts down to 1, the third ends the effect. Speed 9 on four frames: 0 + 9 = 9 loses one
  // count and becomes 5, then 5 + 9 = 14 becomes 10, which is past the end because one update
  // takes off the count just once.
  const Case cases[] = {
      {"delay 0 runs at once", 0, 0, 0, -1, 1, true, 11, 0},
      {"delay 1 behaves as 0", 0, 0, 1, -1, 1, true, 11, 0},
      {"delay 3 waits two updates", 0, 0, 3, -1, 2, true, 10, 0},
      {"delay 3 runs on the third", 0, 0, 3, -1, 3, true, 11, 0},
      {"lifespan 3 has moved twice after two", 0, 0, 0, 3, 2, true, 12, 0},
      {"lifespan 3 ends on the third", 0, 0, 0, 3, 3, false, kAny, kAny},
      {"lifespan 1 ends on the first", 0, 0, 0, 1, 1, false, kAny, kAny},
      {"lifespan 0 ends on the first", 0, 0, 0, 0, 1, false, kAny, kAny},
      {"lifespan -2 ends on the first", 0, 0, 0, -2, 1, false, kAny, kAny},
      {"lifespan -0.5 ends on the first", 0, 0, 0, -0.5, 1, false, kAny, kAny},
      {"the wait comes before the countdown", 0, 0, 2, 2, 2, true, 11, 0},
      {"the countdown runs after the wait", 0, 0, 2, 2, 3, false, kAny, kAny},
      {"-1 lives while the animation runs", 0, 1, 0, -1, 3, true, 13, 3},
      {"-1 ends when the frame reaches the count", 0, 1, 0, -1, 4, false, kAny, kAny},
      {"half speed reaches the count on the eighth", 0, 0.5, 0, -1, 7, true, 17, 3.5},
      {"half speed ends on the eighth", 0, 0.5, 0, -1, 8, false, kAny, kAny},
      {"anispeed 0 never ends", 0, 0, 0, -1, 100, true, 110, 0},
      {"a countdown loops the animation", 0, 1, 0, 10, 6, true, 16, 2},
      {"a speed above the count wraps once", 0, 9, 0, 10, 1, true, 11, 5},
      {"and stays past the end", 0, 9, 0, 10, 2, true, 12, 10},
      {"a negative frame wraps up", -1, 0, 0, 10, 1, true, 11, 3},
      {"a negative frame wrapping ends -1", -1, 0, 0, -1, 1, false, kAny, kAny},
      {"backwards", 0, -1, 0, 10, 2, true, 12, 2},
  };
  for (const Case& c : cases) {
    // The cases share one test, so the effect of the case before is cleared here.
    SetUp();
    const Value e = Sprite(10, 0, 0, c.frame, c.anispeed, c.delay, c.lifespan);
    Physics(e, 1);
    for (int32_t i = 0; i < c.updates; ++i) OnEffects(0);
    // An assertion that stops the test, because Field has no instance to read from if an effect
    // expected to live has ended.
    ASSERT_EQ(Alive(e), c.alive) << c.what;
    if (!c.alive) continue;
    EXPECT_EQ(Field(e, bv.x).Real(), c.x) << c.what;
    EXPECT_EQ(Field(e, my.frame).Real(), c.frameAfter) << c.what;
  }
}

TEST_F(effect_Update, ScaleSpinDragAndGravityActAfterTheMoveAndXIsSinglePrecision) {
  const Value e = harness_->Call(script::scr_effect_create_sprite,
                                 {0, 0, 0, spr::spr_fx_smoke, 0, 0, 0, -1, 1, 3, 2, 0.5, 30, 10, 0, -1});
  // The arguments after the id are three speeds, three drags and three gravities, in the order x,
  // y, z. Here x has drag 0.5 and gravity 1, and z has speed 2 and gravity -1.
  harness_->Call(script::scr_effect_physics, {e, 4, 0.1, 2, 0.5, 1, 1, 1, 0, -1});
  // These are positions, the running sums of the speeds: 4, then 4 + 3 = 7, then 7 + 2.5 = 9.5. If
  // drag acted before the move, the first would be 3.
  const double xs[] = {4, 7, 9.5};  // 4, then 4 x 0.5 + 1 = 3, then 2.5
  for (double x : xs) {
    OnEffects(0);
    EXPECT_EQ(Field(e, bv.x).Real(), x);
  }
  // Growth multiplies the scale once an update, so 1 x 2 x 2 x 2 = 8 and 3 x 0.5 x 0.5 x 0.5 =
  // 3/8. Spin is added instead: 30 + 3 x 10 = 60.
  EXPECT_EQ(Field(e, my.xscale).Real(), 8);
  EXPECT_EQ(Field(e, my.yscale).Real(), 3.0 / 8);
  EXPECT_EQ(Field(e, my.angle).Real(), 60);
  // The speed already stands ready for a fourth move: 2.5 x 0.5 + 1 = 2.25.
  EXPECT_EQ(Field(e, my.xspeed).Real(), 2.25);
  // y moved 0.1 three times, each sum stored back as a float; z keeps double sums and falls by 1.
  float y = 0;
  // The expected value repeats the rounding to float after each sum, as a plain 0.3 would not
  // compare equal.
  for (int32_t i = 0; i < 3; ++i) y = static_cast<float>(static_cast<double>(y) + 0.1);
  EXPECT_EQ(Field(e, bv.y).Real(), static_cast<double>(y));
  EXPECT_EQ(Field(e, my.z).Real(), 3);  // moved by 2, 1 and 0
  EXPECT_EQ(Field(e, my.zspeed).Real(), -1);
}

TEST_F(effect_Update, ATextNeverAnimatesOrEndsByItsAnimationButStillGrowsAndSpins) {
  const Value e = harness_->Call(script::scr_effect_create_text, {20, 30, 0, "12", 255, -1, 1, 1, 2, 2, 0, 15, 0, -1});
  {
    InGame in;
    // The text script takes no animation speed and leaves it 0, so it is forced here. At speed 1
    // and lifespan -1 a four-frame sprite would end on the fourth update; the text has to outlast
    // ten.
    for (game::With w(gapi::TruncInt32(e.Real())); w.Next();) my.anispeed = 1;
  }
  for (int32_t i = 0; i < 10; ++i) OnEffects(0);
  ASSERT_TRUE(Alive(e));
  EXPECT_EQ(Field(e, my.frame).Real(), 0);
  // Ten doublings of 1 give 1024, and ten turns of 15 give the angle of 150 below.
  EXPECT_EQ(Field(e, my.xscale).Real(), 1024);
  EXPECT_EQ(Field(e, my.angle).Real(), 150);
}

class effect_Create : public effect_Fixture {};

TEST_F(effect_Create, AnEmptyTextMakesAnEffectWithoutASpriteThatMovesButNeitherAnimatesNorShows) {
  // The last argument is a lifespan of 3, so the effect must be gone after the third update even
  // though it has nothing to show.
  const Value e = harness_->Call(script::scr_effect_create_text, {10, 10, 0, "", 255, 0, 1, 1, 1, 1, 0, 0, 0, 3});
  Physics(e, 2);
  {
    InGame in;
    for (game::With w(gapi::TruncInt32(e.Real())); w.Next();) my.anispeed = 1;
  }
  harness_->RecordCalls();
  OnEffects(0);
  harness_->Call(script::scr_effect_draw_all);
  // The recording covers the update as well as the drawing, so a count of one means that neither
  // made a recorded call beyond the script the test itself called.
  EXPECT_TRUE(harness_->TakeCalls().size() == 1u);  // scr_effect_draw_all alone
  EXPECT_EQ(Field(e, bv.x).Real(), 12);
  EXPECT_EQ(Field(e, my.frame).Real(), 0);
  // The second and third updates use up the lifespan of 3.
  OnEffects(0);
  OnEffects(0);
  EXPECT_FALSE(Alive(e));
}

TEST_F(effect_Create, TheCreateScriptsSetTheirFieldsInOrderOverTheDefaultsAndReturnTheId) {
  // A pointer to the field and not its value, because the same SelfVar is read once from each of
  // the two effects.
  struct Expect {
    game::SelfVar* field;
    Value value;
  };
  const Value s = harness_->Call(script::scr_effect_create_sprite,
                                 {3, 4, 5, spr::spr_fx_smoke, 0.25, 0.5, 255, 16711680, 2, 3, 1.5, 0.75, 45, 7, 8, 9});
  const Value t = harness_->Call(script::scr_effect_create_text,
                                 {6, 7, -2, "HIT", 65280, 0, 0.5, 4, 1.25, 2, 90, -3, 1, 40});
  // The last four entries are not arguments of the script: an empty text, speed 0, drag 1 and
  // gravity 0 are the defaults an effect starts with. The text table likewise ends in four
  // defaults.
  const Expect sprite[] = {{&bv.x, 3},        {&bv.y, 4},         {&my.z, 5},         {&my.sprite, spr::spr_fx_smoke},
                           {&my.frame, 0.25}, {&my.anispeed, 0.5}, {&my.color, 255},   {&my.outline, 16711680},
                           {&my.xscale, 2},   {&my.yscale, 3},    {&my.xgrow, 1.5},   {&my.ygrow, 0.75},
                           {&my.angle, 45},   {&my.spin, 7},      {&my.delay, 8},     {&my.lifespan, 9},
                           {&my.text, ""},    {&my.xspeed, 0},    {&my.xdrag, 1},     {&my.zgrav, 0}};
  const Expect text[] = {{&bv.x, 6},        {&bv.y, 7},       {&my.z, -2},        {&my.text, "HIT"},
                         {&my.color, 65280}, {&my.outline, 0}, {&my.xscale, 0.5},  {&my.yscale, 4},
                         {&my.xgrow, 1.25},  {&my.ygrow, 2},   {&my.angle, 90},    {&my.spin, -3},
                         {&my.delay, 1},     {&my.lifespan, 40}, {&my.frame, 0},   {&my.anispeed, 0},
                         {&my.ydrag, 1},     {&my.yspeed, 0}};
  ASSERT_TRUE(Alive(s));
  ASSERT_TRUE(Alive(t));
  EXPECT_NE(s.Real(), t.Real());
  // The distance of the entry from the start of the table is printed, which names the failing
  // field by its index.
  for (const Expect& x : sprite) EXPECT_TRUE(Field(s, *x.field) == x.value) << "sprite field " << &x - sprite;
  for (const Expect& x : text) EXPECT_TRUE(Field(t, *x.field) == x.value) << "text field " << &x - text;
  // The physics sets the nine motion fields of the effect it names and answers its id.
  EXPECT_EQ(harness_->Call(script::scr_effect_physics, {t, 1, 2, 3, 4, 5, 6, 7, 8, 9}).Real(), t.Real());
  // Listed in the script's argument order. The call passed 1 to 9, so entry i must hold i + 1, and
  // two swapped arguments would show.
  game::SelfVar* motion[] = {&my.xspeed, &my.yspeed, &my.zspeed, &my.xdrag, &my.ydrag,
                             &my.zdrag,  &my.xgrav,  &my.ygrav,  &my.zgrav};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(Field(t, *motion[i]).Real(), i + 1) << "motion field " << i;
}

TEST_F(effect_Create, PhysicsOnARemovedEffectChangesNothingAndAnswers0) {
  const Value e = Sprite(0, 0, 0, 0, 0, 0, -1);
  // A bystander: it shows that a call naming a removed effect does not set the motion of another
  // one.
  const Value other = Sprite(5, 5, 0, 0, 0, 0, -1);
  {
    InGame in;
    for (game::With w(gapi::TruncInt32(e.Real())); w.Next();) bi::event_user(4);
  }
  EXPECT_FALSE(Alive(e));
  // The answer 0 tells a missing effect from a live one, for which the script answers the effect's
  // own id.
  EXPECT_EQ(harness_->Call(script::scr_effect_physics, {e, 1, 1, 1, 1, 1, 1, 1, 1, 1}).Real(), 0);
  EXPECT_EQ(Field(other, my.xspeed).Real(), 0);
  EXPECT_EQ(CountEffects(), 1);
}

TEST_F(effect_Create, ABulletStopsOneStepShortAndTravelTime0EndsBeforeItMoves) {
  // From (0, 0) to (30, 40) in 5 updates: 10 a update along the line, z from 0 to 20.
  const Value b = harness_->Call(script::scr_effect_create_bullet,
                                 {0, 0, 0, 30, 40, 20, spr::spr_fx_smoke, 0, 0, 255, -1, 0, 0, 0, 5});
  ASSERT_TRUE(Alive(b));
  EXPECT_EQ(Field(b, my.lifespan).Real(), 5);
  EXPECT_EQ(Field(b, my.xscale).Real(), 1);
  // The line is 50 long, so one update moves (6, 8) and raises z by 4. Four updates reach (24, 32)
  // at z 16, and the fifth ends the lifespan before the last move to the target.
  for (int32_t i = 0; i < 4; ++i) OnEffects(0);
  // x and y are kept in single precision and need the wider tolerance; z keeps doubles and is held
  // to 1e-9.
  EXPECT_NEAR(Field(b, bv.x).Real(), 24, 1e-5);
  EXPECT_NEAR(Field(b, bv.y).Real(), 32, 1e-5);
  EXPECT_NEAR(Field(b, my.z).Real(), 16, 1e-9);
  OnEffects(0);
  EXPECT_FALSE(Alive(b));

  const Value still = harness_->Call(script::scr_effect_create_bullet,
                                     {7, 8, 0, 30, 40, 20, spr::spr_fx_smoke, 0, 0, 255, -1, 0, 0, 0, 0});
  ASSERT_TRUE(Alive(still));
  // The z speed comes from dividing the height of 20 by a travel time of 0. A lifespan of 0 ends
  // on the first update, so the effect does not live on with that speed.
  EXPECT_FALSE(std::isfinite(Field(still, my.zspeed).Real()));
  OnEffects(0);
  EXPECT_FALSE(Alive(still));
}

class effect_Draw : public effect_Fixture {
 protected:
  // The x of each effect drawn by scr_effect_draw_all, in drawing order.
  static std::vector<double> DrawOrder() {
    // The order is read from the text of the recorded calls, not from pixels. A test gives its
    // effects different x values so that x can name them.
    harness_->RecordCalls();
    vm::Call("surface_set_target", {vm::Num(harness_->Var("surface").Real())});
    harness_->Call(script::scr_effect_draw_all);
    vm::Call("surface_reset_target", {});
    std::vector<double> xs;
    for (const game::CallRecord& r : harness_->TakeCalls()) {
      double x = 0;
      // sscanf answers 1 when the whole fixed beginning matches and a number follows, so other
      // calls are skipped. The beginning spells out scale 1 and angles 0, and a transform with
      // other values would not be counted.
      if (std::sscanf(r.call.c_str(), "d3d_transform_quick(1, 1, 1, 0, 0, 0, %lf", &x) == 1) xs.push_back(x);
    }
    return xs;
  }
};

TEST_F(effect_Draw, TheGreatestZIsDrawnFirstEqualZInVisitOrderAndRemovedOnesNotAtAll) {
  Sprite(1, 0, 5, 0, 0, 0, -1);
  // Kept by id because its z is changed later in the test.
  const Value b = Sprite(2, 0, 1, 0, 0, 0, -1);
  Sprite(3, 0, 5, 0, 0, 0, -1);
  Sprite(4, 0, 9, 0, 0, 0, -1);
  const Value gone = Sprite(5, 0, 5, 0, 0, 0, -1);
  Sprite(6, 0, 20, 0, 0, 2, -1);  // still waiting: queued, not drawn
  {
    InGame in;
    for (game::With w(gapi::TruncInt32(gone.Real())); w.Next();) bi::event_user(4);
  }
  // By z that is 9, then the two at 5 in the order they were made, then 1. The one at z 20 would
  // lead but is still waiting, and x 5 was removed.
  EXPECT_EQ(DrawOrder(), (std::vector<double>{4, 1, 3, 2}));
  // Six were made and one removed; the waiting one is among the five.
  EXPECT_EQ(CountEffects(), 5);

  // z follows zspeed and only the order changes with it.
  harness_->Call(script::scr_effect_physics, {b, 0, 0, 10, 1, 1, 1, 0, 0, 0});
  OnEffects(0);
  // The moving effect has gone from z 1 to 11 and passes the one at 9.
  EXPECT_EQ(DrawOrder(), (std::vector<double>{2, 4, 1, 3}));
  OnEffects(0);  // the waiting one shows now, between the moving one and the rest
  // The moving effect is at z 21 now, just above the 20 of the one that has finished waiting.
  EXPECT_EQ(DrawOrder(), (std::vector<double>{2, 6, 4, 1, 3}));
}

TEST_F(effect_Draw, AnOutlineOfMinus1DrawsNoneAndBlackDrawsOne) {
  // The two differ in x and outline. Black is colour 0, so 0 must count as a real outline colour
  // and -1 as none.
  Sprite(10, 0, 0, 0, 0, 0, -1, -1);
  Sprite(20, 0, 0, 0, 0, 0, -1, 0);
  harness_->RecordCalls();
  harness_->Call(script::scr_effect_draw_all);
  std::vector<std::string> outlines;
  for (const game::CallRecord& r : harness_->TakeCalls()) {
    // Finding the name at position 0 is a test for how the call begins.
    if (r.call.rfind("draw_sprite_outline(", 0) == 0) outlines.push_back(r.call);
  }
  // The position is 0, 0 because the effect's place comes from the transform set before it. The
  // colour before the last argument is -1, which makes the helper draw the outline without the
  // sprite.
  EXPECT_EQ(outlines, (std::vector<std::string>{"draw_sprite_outline(3, 0, 0, 0, 1, 1, 0, -1, 0)"}));
}

TEST_F(effect_Draw, AGameObjectStartsAtZ0WithAnEmptyTagAndUserEvent4RemovesIt) {
  // Field and Alive open an InGame of their own inside this one, so these frames nest.
  InGame in;
  const Value o = bi::instance_create(0, 0, obj::obj_gameobject);
  EXPECT_EQ(Field(o, my.z).Real(), 0);
  EXPECT_TRUE(Field(o, my.tag) == Value(""));
  for (game::With w(gapi::TruncInt32(o.Real())); w.Next();) bi::event_user(4);
  EXPECT_FALSE(Alive(o));
}

// The helpers, drawn into the render surface and read back.
class effect_Helpers : public effect_Fixture {
 protected:
  using Image = std::vector<uint32_t>;
  static Image Draw(const std::function<void()>& draw) {
    // The surface starts as black with alpha 0, so after the drawing any pixel with alpha above 0
    // was drawn on. Covered relies on this.
    FillSurface(harness_->Var("surface").Real(), 0, 0);
    {
      InGame in;
      draw();
    }
    vm::Call("surface_reset_target", {});
    return harness_->SurfacePixels();
  }
  static bool Covered(const Image& image, int32_t x, int32_t y) {
    // A place off the surface counts as not covered, so shifted lookups at the edges need no
    // checks of their own.
    return x >= 0 && y >= 0 && x < kSize && y < kSize && (image[y * kSize + x] >> 24) != 0;
  }
  // Every pixel that `image` covers shifted by one of the offsets.
  static std::vector<bool> Shifted(const Image& image, const std::vector<std::pair<int32_t, int32_t>>& offsets) {
    // Works backwards from the result: a pixel is set if the one at (x - dx, y - dy) is covered.
    // With the offset (1, 0), a covered pixel at x 40 sets x 41.
    std::vector<bool> out(kSize * kSize, false);
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        for (const auto& [dx, dy] : offsets) {
          if (Covered(image, x - dx, y - dy)) out[y * kSize + x] = true;
        }
      }
    }
    return out;
  }
};

// The whole sprite and a part of it (scaled by 4, so every pixel of the sprite's own has neighbours
// of its own colour): the outline copies one pixel around, the sprite on top unless its colour is -1.
TEST_F(effect_Helpers, ASpriteOutlineIsFourCopiesAndTheSpriteFollowsUnlessItsColourIsMinus1) {
  using Drawer = std::function<void(double colour, double outline)>;
  // Both drawers take the same two colours so that one loop serves the whole sprite and the part;
  // the plain one ignores the outline colour.
  struct Case {
    const char* what;
    Drawer alone, outlined;
  };
  const Case cases[] = {
      {"whole", [](double colour, double) { bi::draw_sprite_ext(spr::spr_fx_smoke, 1, 40, 40, 4, 4, 0, colour, 1); },
       [](double colour, double outline) {
         sc::draw_sprite_outline(spr::spr_fx_smoke, 1, 40, 40, 4, 4, 0, colour, outline);
       }},
      {"part",
       [](double colour, double) { bi::draw_sprite_part_ext(spr::spr_fx_smoke, 1, 1, 2, 5, 4, 30, 50, 4, 4, colour, 1); },
       [](double colour, double outline) {
         sc::draw_sprite_part_outline(spr::spr_fx_smoke, 1, 1, 2, 5, 4, 30, 50, 4, 4, colour, outline);
       }},
  };
  for (const Case& c : cases) {
    const Image alone = Draw([&] { c.alone(kWhite, 0); });
    // Colour -1 leaves the sprite itself out, so this image holds nothing but the red copies.
    const Image outlineOnly = Draw([&] { c.outlined(-1, 255); });
    const Image withBlack = Draw([&] { c.outlined(0, 255); });
    // There is no (0, 0) among the offsets, as no outline copy lies exactly under the sprite.
    const std::vector<bool> ring = Shifted(alone, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}});
    int32_t inside = 0;
    for (int32_t p = 0; p < kSize * kSize; ++p) {
      const int32_t x = p % kSize, y = p / kSize;
      ASSERT_EQ(Covered(outlineOnly, x, y), static_cast<bool>(ring[p])) << c.what << " at " << x << "," << y;
      if (Covered(alone, x, y)) {
        ASSERT_EQ(withBlack[p], kBlack) << c.what << " at " << x << "," << y;
        // Exact red is asked just where the plain picture is pure white and its four neighbours
        // are covered; a shaded pixel would give a darker copy.
        if (alone[p] == 0xFFFFFFFFu && Covered(alone, x - 1, y) && Covered(alone, x + 1, y) &&
            Covered(alone, x, y - 1) && Covered(alone, x, y + 1)) {
          ASSERT_EQ(outlineOnly[p], kRed) << c.what << " at " << x << "," << y;
          ++inside;
        }
      } else {
        // Outside the sprite the two images must agree, since drawing the sprite on top may change
        // nothing but its own pixels.
        ASSERT_EQ(withBlack[p], outlineOnly[p]) << c.what << " at " << x << "," << y;
      }
    }
    // Guards the exact red check, which would pass unnoticed if no pixel met its conditions.
    EXPECT_GT(inside, 0) << c.what;
  }
}

// Plain and wrapped text: rings of eight copies per unit of thickness under the text, which keeps
// the caller's colour, and the draw colour left as it was.
TEST_F(effect_Helpers, TextOutlinesAreSquareRingsUnderTheTextAndTheDrawColourIsKept) {
  using Drawer = std::function<void(double thickness)>;
  // Pairs a builtin with the outlined script that must add rings around the same picture.
  struct Form {
    const char* what;
    std::function<void()> alone;
    Drawer outlined;
  };
  const Form forms[] = {
      {"plain", [] { bi::draw_text(30, 30, "AB"); },
       [](double thickness) { sc::draw_text_outline(30, 30, "AB", thickness, 255); }},
      {"wrapped", [] { bi::draw_text_ext(30, 30, "AB CD", 12, 20); },
       [](double thickness) { sc::draw_text_outline_ext(30, 30, "AB CD", 12, 20, thickness, 255); }},
  };
  struct Case {
    double thickness;
    int32_t rings;
  };
  // The thickness is cut to whole rings, so 2.5 gives 2, but a value a rounding error below 1
  // still gives 1. Negative values and NaN give no ring, leaving the plain text.
  const Case cases[] = {{0.5, 0}, {-3, 0}, {NAN, 0}, {0.9999999999999, 1}, {1, 1}, {2.5, 2}};
  for (const Form& f : forms) {
    // Run again inside every Draw of this test, because the fill before it leaves the draw colour
    // black and the comparison needs white text in both images.
    auto setup = [] { sc::draw_setup(global.font_main.get(), 0, 0, kWhite, 1); };
    const Image alone = Draw([&] {
      setup();
      f.alone();
    });
    for (const Case& c : cases) {
      double colourAfter = -1;
      const Image got = Draw([&] {
        setup();
        f.outlined(c.thickness);
        // Read while still inside the drawing, before later calls can change the colour.
        colourAfter = bi::draw_get_colour().Real();
      });
      EXPECT_EQ(colourAfter, kWhite) << f.what << " " << c.thickness;
      // The offset (0, 0) is the text itself, so with no rings the expected picture is just the
      // text.
      std::vector<std::pair<int32_t, int32_t>> offsets = {{0, 0}};
      const int32_t ring[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      for (int32_t i = 1; i <= c.rings; ++i) {
        // Ring i is the eight directions i pixels out. Thickness 2.5 gives two rings, 16 copies,
        // and with the text 17 offsets.
        for (const auto& o : ring) offsets.push_back({o[0] * i, o[1] * i});
      }
      const std::vector<bool> covered = Shifted(alone, offsets);
      for (int32_t p = 0; p < kSize * kSize; ++p) {
        const int32_t x = p % kSize, y = p / kSize;
        ASSERT_EQ(Covered(got, x, y), static_cast<bool>(covered[p])) << f.what << " " << c.thickness << " at " << x
                                                                      << "," << y;
        if (Covered(alone, x, y)) {
          // Where the text lies its pixels must be unchanged, which shows that the rings were
          // drawn below it.
          ASSERT_EQ(got[p], alone[p]) << f.what << " " << c.thickness << " at " << x << "," << y;
        }
      }
    }
  }
}

// An effect draws as the builtins draw at its position: a sprite with its scale and angle, a text
// centred, unscaled and unrotated whatever its own scale and angle.
TEST_F(effect_Helpers, AnEffectDrawsItsSpriteScaledAndTurnedAndItsTextPlain) {
  const Image sprite = Draw([] {
    harness_->Call(script::scr_effect_create_sprite,
                   {50, 60, 0, spr::spr_fx_smoke, 2, 0, 255, -1, 3, 2, 1, 1, 90, 0, 0, -1});
    harness_->Call(script::scr_effect_draw_all);
  });
  const Image spriteBuiltin = Draw([] { bi::draw_sprite_ext(spr::spr_fx_smoke, 2, 50, 60, 3, 2, 90, 255, 1); });
  EXPECT_TRUE(sprite == spriteBuiltin);
  // Removes the sprite effect; otherwise scr_effect_draw_all would put it into the text's image
  // too.
  SetUp();
  const Image text = Draw([] {
    harness_->Call(script::scr_effect_create_text, {64, 64, 0, "HI", 255, -1, 3, 3, 1, 1, 30, 0, 0, -1});
    harness_->Call(script::scr_effect_draw_all);
  });
  const Image textBuiltin = Draw([] {
    // The two ones centre the text on 64, 64. The effect was given scale 3 and angle 30, and
    // neither appears in the expected drawing.
    sc::draw_setup(global.font_main.get(), 1, 1, 255, 1);
    bi::draw_text(64, 64, "HI");
    sc::draw_reset();
  });
  EXPECT_TRUE(text == textBuiltin);
  int32_t covered = 0;
  for (uint32_t p : text) covered += (p >> 24) != 0;
  // Two empty images would also be equal, so the text must have left a fair number of pixels.
  EXPECT_GT(covered, 20);
}

// A 32-pixel sprite whose sixteen 8 x 8 cells are each one colour of their own.
double GridSprite() {
  const double surface = vm::Call("surface_create", {vm::Num(32), vm::Num(32)}).Real();
  vm::Call("surface_set_target", {vm::Num(surface)});
  for (int32_t sx = 0; sx < 4; ++sx) {
    for (int32_t sy = 0; sy < 4; ++sy) {
      // Red grows with the column and green with the row, through 40, 100, 160 and 220, so a pixel
      // of a drawn window tells which cell it came from.
      vm::Call("draw_set_colour", {vm::Num(bi::make_colour_rgb(40 + sx * 60, 40 + sy * 60, 200).Real())});
      vm::Call("draw_rectangle", {vm::Num(sx * 8), vm::Num(sy * 8), vm::Num(sx * 8 + 7), vm::Num(sy * 8 + 7), vm::Num(0)});
    }
  }
  vm::Call("surface_reset_target", {});
  const double sprite = vm::Call("sprite_create_from_surface", {vm::Num(surface), vm::Num(0), vm::Num(0), vm::Num(32), vm::Num(32),
                                                   vm::Num(0), vm::Num(0), vm::Num(0), vm::Num(0)})
               .Real();
  // The sprite keeps its own pixels, so the surface can go once the sprite is made.
  vm::Call("surface_free", {vm::Num(surface)});
  return sprite;
}

// A 32-pixel window frame in the key colours, laid out as draw_window reads it: each cell blue with
// a black rim and a white line inside it on the sides it stands for.
double FrameSprite() {
  const double surface = vm::Call("surface_create", {vm::Num(32), vm::Num(32)}).Real();
  // Fills the new surface with blue, which is 16711680 with blue in the high byte, and leaves it
  // as the target for the bars below.
  FillSurface(surface, 16711680, 1);
  auto bar = [](double x1, double y1, double x2, double y2, double colour) {
    vm::Call("draw_set_colour", {vm::Num(colour)});
    vm::Call("draw_rectangle", {vm::Num(x1), vm::Num(y1), vm::Num(x2), vm::Num(y2), vm::Num(0)});
  };
  for (int32_t sx = 0; sx < 4; ++sx) {
    for (int32_t sy = 0; sy < 4; ++sy) {
      const double l = sx * 8, t = sy * 8, r = l + 7, b = t + 7;
      // Ring 0 is the black rim on the edge of the cell and ring 1 the white line one pixel
      // further in.
      for (int32_t ring = 0; ring < 2; ++ring) {
        const double c = ring == 0 ? 0 : kWhite;
        // Column 0 has lines on both sides, for a window one cell wide; column 1 has the left
        // line, column 2 none and column 3 the right. Rows follow the same pattern with top and
        // bottom.
        if (sx <= 1) bar(l + ring, t, l + ring, b, c);
        if (sx == 0 || sx == 3) bar(r - ring, t, r - ring, b, c);
        if (sy <= 1) bar(l, t + ring, r, t + ring, c);
        if (sy == 0 || sy == 3) bar(l, b - ring, r, b - ring, c);
      }
    }
  }
  vm::Call("surface_reset_target", {});
  const double sprite = vm::Call("sprite_create_from_surface", {vm::Num(surface), vm::Num(0), vm::Num(0), vm::Num(32),
                                                               vm::Num(32), vm::Num(0), vm::Num(0), vm::Num(0), vm::Num(0)})
                            .Real();
  vm::Call("surface_free", {vm::Num(surface)});
  return sprite;
}

// The colour GridSprite gave a cell, in the order pixels are read back. Cell (1, 2) has red 100,
// green 160 and blue 200, so it is 0xFF64A0C8.
uint32_t CellColour(int32_t sx, int32_t sy) {
  return 0xFF000000u | static_cast<uint32_t>(40 + sx * 60) << 16 | static_cast<uint32_t>(40 + sy * 60) << 8 | 200u;
}

TEST_F(effect_Helpers, AWindowIsTiledFromTheGridCellsAndCutToWholeCells) {
  const double sprite = GridSprite();
  ASSERT_GE(sprite, 0);
  // The window's cell at column i and row j must show the sprite's cell (sx, sy).
  struct Cell {
    int32_t i, j, sx, sy;
  };
  struct Case {
    double x1, y1, x2, y2;
    std::vector<Cell> cells;
  };
  std::vector<Cell> five;
  for (int32_t i = 0; i < 5; ++i) {
    // A window 40 x 24 holds 5 x 3 cells of 8. Its columns take sprite columns 1, 2, 2, 2, 3 and
    // its rows take 1, 2, 3.
    for (int32_t j = 0; j < 3; ++j) five.push_back({i, j, i == 0 ? 1 : i == 4 ? 3 : 2, j + 1});
  }
  // A width of 20 holds two cells and leaves 4 pixels bare. A side of a single cell uses sprite
  // column or row 0. A side shorter than one cell, or a negative one, draws nothing at all.
  const Case cases[] = {
      {0, 0, 40, 24, five},
      {0, 0, 20, 8, {{0, 0, 1, 0}, {1, 0, 3, 0}}},
      {0, 0, 8, 30, {{0, 0, 0, 1}, {0, 1, 0, 2}, {0, 2, 0, 3}}},
      {8, 16, 16, 24, {{0, 0, 0, 0}}},
      {0, 0, 7, 30, {}},
      {0, 0, -8, 16, {}},
  };
  for (const Case& c : cases) {
    const Image got = Draw([&] { sc::draw_window(sprite, 0, c.x1, c.y1, c.x2, c.y2, 16777215, 1); });
    std::vector<uint32_t> expected(kSize * kSize, 0);
    for (const Cell& cell : c.cells) {
      for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
          const int32_t px = static_cast<int32_t>(c.x1) + cell.i * 8 + x, py = static_cast<int32_t>(c.y1) + cell.j * 8 + y;
          expected[py * kSize + px] = CellColour(cell.sx, cell.sy);
        }
      }
    }
    for (int32_t p = 0; p < kSize * kSize; ++p) {
      // A pixel without alpha is taken as 0 whatever colour it holds, to match the empty parts of
      // the expected picture.
      const uint32_t seen = (got[p] >> 24) == 0 ? 0 : got[p];
      ASSERT_EQ(seen, expected[p]) << "window " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2 << " at "
                                   << p % kSize << "," << p / kSize;
    }
  }
}

// A sprite 30 wide has cells of 7.5 pixels, used unrounded: four columns and two rows fill 30 x 15
// pixels exactly, with neither gaps nor overlaps.
TEST_F(effect_Helpers, AWindowOfFractionalCellsCoversItsWholeCellsExactly) {
  const double grid = GridSprite();
  const double surface = vm::Call("surface_create", {vm::Num(32), vm::Num(32)}).Real();
  vm::Call("surface_set_target", {vm::Num(surface)});
  // The grid is drawn into a surface again so that a 30 x 30 piece can be cut from it, whose
  // quarter is 7.5.
  bi::draw_sprite_ext(grid, 0, 0, 0, 1, 1, 0, kWhite, 1);
  vm::Call("surface_reset_target", {});
  const double sprite = vm::Call("sprite_create_from_surface", {vm::Num(surface), vm::Num(0), vm::Num(0), vm::Num(30),
                                                               vm::Num(30), vm::Num(0), vm::Num(0), vm::Num(0), vm::Num(0)})
                            .Real();
  vm::Call("surface_free", {vm::Num(surface)});
  ASSERT_EQ(bi::sprite_get_width(sprite).Real(), 30);
  // The window is 31 x 16. 31 / 7.5 holds 4 columns and 16 / 7.5 holds 2 rows, so x 10 to 39 and y
  // 20 to 34 are covered. Cells rounded to 8 would give 3 columns, 24 pixels wide.
  const Image got = Draw([&] { sc::draw_window(sprite, 0, 10, 20, 41, 36, kWhite, 1); });
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      ASSERT_EQ(Covered(got, x, y), x >= 10 && x < 40 && y >= 20 && y < 35) << x << "," << y;
    }
  }
}

// An outline thicker than any screen ends: its rings stop where no screen reaches.
TEST_F(effect_Helpers, AnAbsurdThicknessStillEnds) {
  double colourAfter = -1;
  Draw([&] {
    sc::draw_setup(global.font_main.get(), 0, 0, kWhite, 1);
    // Counting rings up to 1e300, or to infinity on the next line, would not finish in any useful
    // time, so returning at all is the main result here. The picture is not looked at.
    sc::draw_text_outline(30, 30, "A", 1e300, 255);
    sc::draw_text_outline(30, 30, "A", INFINITY, 255);
    colourAfter = bi::draw_get_colour().Real();
  });
  EXPECT_EQ(colourAfter, kWhite);
}

class effect_Transform : public effect_Fixture {
 protected:
  static std::vector<double> Vertex(double x, double y, double z) {
    // Asks the game's current transform where it puts a point, so a test can check a transform
    // without drawing.
    vm::Result r = vm::Call("d3d_transform_vertex", {vm::Num(x), vm::Num(y), vm::Num(z)});
    std::vector<double> out;
    // Anything but an array with a row gives an empty list, which the callers' size checks then
    // report.
    if (r.Kind() != VALUE_ARRAY || r.v.arr == nullptr || r.v.arr->rowCount < 1) return out;
    for (int32_t i = 0; i < r.v.arr->rows[0].length; ++i) out.push_back(r.v.arr->rows[0].cells[i].real);
    return out;
  }
  static void Near(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    // A size mismatch leaves this helper before the loop indexes past the shorter list, but the
    // test that called it goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
  }
  // The transform outlives the test in the game, so it is set back for whatever draws next.
  void TearDown() override { bi::d3d_transform_set_identity(); }
};

TEST_F(effect_Transform, TheQuickTransformScalesTurnsAndMovesInThatOrder) {
  harness_->Call(script::d3d_transform_quick, {1, 1, 1, 0, 0, 0, 12, 34, 0});
  Near(Vertex(0, 0, 0), {12, 34, 0}, "pure translation");
  Near(Vertex(3, -5, 7), {15, 29, 7}, "pure translation");
  // Scaled by 2, turned 90 about z, then moved: (1, 0, 0) -> (2, 0, 0) -> (0, -2, 0) or (0, 2, 0).
  harness_->Call(script::d3d_transform_quick, {2, 2, 2, 90, 0, 0, 10, 0, 0});
  const std::vector<double> turned = Vertex(1, 0, 0);
  ASSERT_EQ(turned.size(), 3u);
  // Moving before turning would carry the 10 away from the x axis; staying at 10 shows that the
  // move comes last. Taking the size of y accepts a turn in either sense.
  EXPECT_NEAR(turned[0], 10, 1e-4);
  EXPECT_NEAR(std::fabs(turned[1]), 2, 1e-4);
  // Two turns about z add up when the turn about y is 0.
  harness_->Call(script::d3d_transform_quick, {1, 1, 1, 30, 0, 60, 0, 0, 0});
  const std::vector<double> both = Vertex(1, 0, 0);
  harness_->Call(script::d3d_transform_quick, {1, 1, 1, 90, 0, 0, 0, 0, 0});
  Near(both, Vertex(1, 0, 0), "30 + 60 about z");
}

TEST_F(effect_Transform, TheBillboardFollowsTheRunningCameraAndTheOthersFaceAlongZeroDegrees) {
  // Two cameras with different directions; camera_on chooses which of them the plain billboard
  // follows.
  g.cam3d_direction[0] = 0;
  g.cam3d_direction[1] = 90;
  const std::vector<double> points[] = {{1, 0, 0}, {0, 1, 0}, {2, -3, 0.5}};
  // Sets a transform and takes the three points through it, so whole transforms can be compared by
  // their effect on points.
  auto apply = [&](int32_t script, std::initializer_list<Value> args) {
    harness_->Call(script, args);
    std::vector<std::vector<double>> out;
    for (const auto& p : points) out.push_back(Vertex(p[0], p[1], p[2]));
    return out;
  };
  const auto nonrel = apply(script::d3d_transform_billboard_nonrel, {20, 35, 5, 6, 7});
  const auto ext = apply(script::d3d_transform_billboard_ext, {20, 35, 5, 6, 7, 1, 1});
  // Saved so that the game gets its own camera choice back once both have been tried.
  const double cameraOn = harness_->Var("camera_on").Real();
  harness_->SetVar("camera_on", 0);
  const auto facing0 = apply(script::d3d_transform_billboard, {20, 35, 5, 6, 7});
  harness_->SetVar("camera_on", 1);
  const auto facing90 = apply(script::d3d_transform_billboard, {20, 35, 5, 6, 7});
  harness_->SetVar("camera_on", cameraOn);
  for (size_t i = 0; i < 3; ++i) {
    Near(ext[i], nonrel[i], "ext scaled by 1");
    Near(facing0[i], nonrel[i], "camera at 0 degrees");
  }
  // Turning the camera by 90 degrees must move the first point, or the agreement at 0 degrees
  // would prove nothing about following the camera.
  EXPECT_GT(std::fabs(facing90[0][0] - nonrel[0][0]) + std::fabs(facing90[0][1] - nonrel[0][1]), 0.1);
  // The billboards stand the picture up: its y axis becomes the vertical.
  harness_->Call(script::d3d_transform_billboard_nonrel, {0, 0, 0, 0, 0});
  const std::vector<double> up = Vertex(0, 1, 0);
  ASSERT_EQ(up.size(), 3u);
  EXPECT_NEAR(std::fabs(up[2]), 1, 1e-4);
  // The ext form scales first: x by 2 there is x doubled before the turns.
  const auto ext2 = apply(script::d3d_transform_billboard_ext, {20, 35, 0, 0, 0, 2, 3});
  const auto plain = apply(script::d3d_transform_billboard_nonrel, {20, 35, 0, 0, 0});
  Near(ext2[0], {plain[0][0] * 2, plain[0][1] * 2, plain[0][2] * 2}, "x scaled by 2");
  Near(ext2[1], {plain[1][0] * 3, plain[1][1] * 3, plain[1][2] * 3}, "y scaled by 3");
}

// The golden's scene, in key colours: outlined texts and sprites, a window, then the effects.
double g_windowSprite = -1;
// Takes no arguments because it is handed to RenderScene as a plain function, so the window's
// sprite reaches it through g_windowSprite, which must be set first.
void DrawGoldenScene() {
  bi::draw_set_colour(16711680);  // a blue band over the top half, where black outlines show
  bi::draw_rectangle(0, 0, 127, 63, false);
  sc::draw_window(g_windowSprite, 0, 4, 40, 60, 80, kWhite, 1);
  sc::draw_setup(global.font_main.get(), 0, 0, kWhite, 1);
  sc::draw_text_outline(6, 6, "OUTLINE", 1, 0);
  sc::draw_setup(global.font_main.get(), 0, 0, 255, 1);
  sc::draw_text_outline(70, 44, "2X", 2, 0);
  sc::draw_sprite_outline(spr::spr_fx_smoke, 1, 20, 28, 1, 1, 0, kWhite, 255);
  // Colour -1 again: this one shows its black outline with no sprite on it.
  sc::draw_sprite_outline(spr::spr_fx_smoke, 0, 36, 28, 2, 2, 0, -1, 0);
  sc::draw_reset();
  sc::scr_effect_draw_all();
}
void FlatShader() { sc::scr_start_overlord(); }

// Effects in flight after six updates (a damage number, a growing puff, a bullet on its way) over
// the helpers' drawings, through the render path and the palette shader as a scene draws.
TEST_F(effect_Draw, GoldenOfOutlinesAWindowAndEffectsInFlight) {
  // Made before the render, since DrawGoldenScene reads it from there.
  g_windowSprite = FrameSprite();
  harness_->Call(script::scr_effect_create_text, {96, 20, 0, "12", 255, 0, 1, 1, 1, 1, 0, 0, 0, 30});
  const Value smoke = harness_->Call(script::scr_effect_create_sprite,
                                     {100, 36, 1, spr::spr_fx_smoke, 0, 0.25, kWhite, 0, 1.25, 1.25, 1.05, 1.05, 0, 15, 0, -1});
  Physics(smoke, 1, 1, 0);
  harness_->Call(script::scr_effect_create_bullet,
                 {70, 110, 0, 120, 60, 0, spr::spr_fx_smoke, 1, 0, 255, kWhite, 0, 0, 0, 10});
  // After six updates all three still live: the text has 30, the smoke is at frame 1.5 of 4, and
  // the bullet has done six tenths of its way and is at (100, 80).
  for (int32_t i = 0; i < 6; ++i) OnEffects(0);
  // The title starts faded out; no fade here.
  harness_->SetVar("transition", 0);
  {
    InGame in;
    game::RenderScene(&FlatShader, &DrawGoldenScene);
  }
  // An empty answer means the surface matches the golden; otherwise the text of the answer shows
  // in the failure.
  EXPECT_EQ(harness_->SurfaceMatchesGolden("effect_outlines_window_effects"), "");
}

}  // namespace
