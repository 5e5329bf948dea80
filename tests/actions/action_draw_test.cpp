// The actions of drawing, text, particles, effects and asset replacement on the drawing library
// itself: what they put on the GL device, the text state they leave, the particle systems, types and
// emitters they make and set, and the sprites and backgrounds they replace from files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_builtins.h"
#include "actions/action_state.h"
#include "data/file_layer.h"
#include "draw/background.h"
#include "draw/draw_state.h"
#include "draw/effects.h"
#include "draw/font.h"
#include "draw/particles.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "gfx/gl_fixture.h"
#include "gfx/png_write.h"
#include "room/running_room.h"
#include "runtime/builtin_variables.h"
#include "runtime/random.h"
#include "runtime/variables.h"
#include "support/builtin_call.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/objects_fixture.h"

namespace fs = std::filesystem;
using vm::Call;
using vm::Num;
using vm::Str;

namespace {

constexpr int32_t kWidth = 64, kHeight = 32;
constexpr uint32_t kGround = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u;

// Lives as the runner keeps them (action_draw_life and action_draw_life_images read them).
int32_t g_lives = 0;
bool GetLives(CInstance*, int32_t, RValue* r) { return BVar_SetReal(r, g_lives), true; }
bool SetLives(CInstance*, int32_t, RValue* v) { return g_lives = BVar_Round(BVar_ReadNumber(v)), true; }

// A running room of one object with the actions, an empty save area for the asset files, and the GL
// device the drawing actions draw on.
class action_DrawLibrary : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(objfix::LoadObjects(image_, {objfix::Object("obj_ball")}));
    Object_Lists_Build();
    game_.StartRoom(200, 100);
    Action_RegisterFunctions();
    ActionState_Reset();
    static const BuiltinVariableAccessors kRows[] = {{"lives", &GetLives, &SetLives}};
    BuiltinVariable_ProvideRows(kRows, 1);
    Variable_InitBuiltins();
    g_lives = 0;

    if (const char* v = std::getenv("XDG_DATA_HOME")) savedData_ = v;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(testing::TempDir()) / (std::string("lumenar_action_draw_") + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "ActionDraw");
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("ActionDraw");

    ASSERT_TRUE(GLTest_Open(kWidth, kHeight));
    g_DrawState = DrawState{};
    Sprite_ClearAll();
    Background_ResetTable();
    Particle_InitTables();
    // Emitters with a round region draw until a place falls inside: the generator must be seeded.
    Random_Seed(1234);
  }
  void TearDown() override {
    ActionState_Reset();
    Particle_FreeAll();
    Sprite_ClearAll();
    Background_FreeAll();
    GLTest_Close();
    BuiltinVariable_FreeAll();
    BuiltinVariable_ResetProviders();
    if (savedData_) {
      setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(root_);
  }

  CInstance* Make(float x, float y) { return g_RunRoom->AddInstance(x, y, 0); }
  std::string TakeError() { return game_.TakeError(); }

  // A PNG of frames side by side in the save area, each w x h in its own colour (0xAARRGGBB).
  void WriteStrip(const char* name, int32_t w, int32_t h, const std::vector<uint32_t>& frames) {
    std::vector<uint8_t> rgba;
    const int32_t width = w * static_cast<int32_t>(frames.size());
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = frames[static_cast<size_t>(x / w)];
        rgba.insert(rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                                 static_cast<uint8_t>(p >> 24)});
      }
    }
    ASSERT_TRUE(write_png_file((root_ / "ActionDraw" / name).c_str(), rgba.data(), width, h));
  }

  // What draw puts on the window over the black ground.
  GoldenImage Render(const std::function<void()>& draw) {
    Frame_Begin();
    Draw_Clear(kGround);
    draw();
    GraphicsFlush();
    GoldenImage got;
    EXPECT_TRUE(GLTest_ReadBack(kWidth, kHeight, &got));
    Frame_End(true);
    return got;
  }
  static uint32_t At(const GoldenImage& image, int32_t x, int32_t y) {
    return image.pixels[static_cast<size_t>(y * image.width + x)];
  }

 private:
  objfix::GameScope game_;
  objfix::ArchiveImage image_;
  std::optional<std::string> savedData_;
  fs::path root_;
};

struct Pixel {
  int32_t x, y;
  uint32_t colour;
};

// ---------------------------------------------------------------------------------------------

TEST_F(action_DrawLibrary, SpritesAndBackgroundsLandWhereTheActionsPutThem) {
  WriteStrip("strip.png", 4, 4, {kRed, kGreen, kBlue});
  WriteStrip("tile.png", 4, 4, {kYellow});
  const int32_t sprite = Sprite_Add("strip.png", 3, false, false, false, true, 0, 0);
  const int32_t background = Background_Add("tile.png", false, false, true);
  ASSERT_GE(sprite, 0);
  ASSERT_GE(background, 0);
  CInstance* self = Make(8, 4);
  self->m_imageIndex = 2.7f;
  g_lives = 3;
  struct Case {
    const char* action;
    std::vector<double> args;
    bool relative;
    std::vector<Pixel> pixels;
  };
  const double s = sprite, b = background;
  const Case cases[] = {
      // A negative subimage is self's image index truncated: frame 2.
      {"action_draw_sprite", {s, 3, 5, -1}, false, {{4, 6, kBlue}, {2, 6, kGround}, {7, 6, kGround}}},
      {"action_draw_sprite", {s, 3, 5, 1}, false, {{4, 6, kGreen}, {4, 9, kGround}}},
      {"action_draw_sprite", {s, 1, 1, 0}, true, {{10, 6, kRed}, {8, 4, kGround}, {13, 8, kGround}}},
      // One frame 0 a life, a sprite width apart.
      {"action_draw_life_images", {10, 2, s}, false, {{11, 3, kRed}, {15, 3, kRed}, {19, 3, kRed}, {23, 3, kGround}}},
      {"action_draw_life_images", {1, 1, s}, true, {{10, 6, kRed}, {22, 6, kGround}}},
      {"action_draw_background", {b, 2, 3, 0}, false, {{3, 4, kYellow}, {1, 4, kGround}, {7, 4, kGround}}},
      {"action_draw_background", {b, 2, 3, 0}, true, {{11, 8, kYellow}, {9, 6, kGround}}},
      // Tiled both ways over the room: the whole window.
      {"action_draw_background", {b, 2, 3, 1}, false, {{0, 0, kYellow}, {3, 4, kYellow}, {63, 31, kYellow}}},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Num(a));
    g_ActionRelative = c.relative;
    const GoldenImage got = Render([&] { Call(c.action, std::move(args), self, self); });
    g_ActionRelative = false;
    EXPECT_EQ(TakeError(), "") << c.action;
    for (const Pixel& p : c.pixels) {
      EXPECT_EQ(At(got, p.x, p.y), p.colour) << c.action << " " << c.args[1] << " at " << p.x << "," << p.y;
    }
  }

  // Missing assets draw nothing; the sprite and background actions say so.
  const struct {
    const char* action;
    std::vector<double> args;
    const char* error;
  } missing[] = {
      {"action_draw_sprite", {s + 1, 3, 5, 0}, "Trying to draw a non-existing sprite."},
      {"action_draw_background", {b + 1, 2, 3, 1}, "Trying to draw a non-existing background."},
      {"action_draw_life_images", {10, 2, s + 1}, ""},
  };
  for (const auto& c : missing) {
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Num(a));
    const GoldenImage got = Render([&] { Call(c.action, std::move(args), self, self); });
    const std::string error = TakeError();
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.action;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.action << ": " << error;
    }
    for (const uint32_t pixel : got.pixels) ASSERT_EQ(pixel, kGround) << c.action;
  }
}

// The text actions draw what the text drawer draws for their text, at their place (self's position
// added with the relative flag); a variable's "#" is kept where an older-style game would break
// the line at it.
TEST_F(action_DrawLibrary, TextsAreDrawnByTheTextDrawerWithTheirArgumentsInPlace) {
  // A font of one block a character, each in a colour of its own, so the order shows.
  const char* const map = "Hiab#\\Lves:3 ";
  const size_t glyphs = std::strlen(map);
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < glyphs; ++i) {
    colours.push_back(0xFF000000u | (40 + i * 16) << 16 | (200 - i * 12) << 8 | (10 + i * 19));
  }
  WriteStrip("glyphs.png", 3, 4, colours);
  const int32_t font =
      Font_AddSpriteExt(Sprite_Add("glyphs.png", static_cast<int32_t>(glyphs), false, false, false, true, 0, 0), map,
                        false, 1);
  ASSERT_GE(font, 0);
  Text_SetFont(font);
  CInstance* self = Make(8, 4);
  g_lives = 3;
  const auto white = [] { Draw_SetColour(0xFFFFFF); };
  struct Case {
    const char* action;
    std::vector<RValue> args;
    bool relative;
    std::function<void()> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"action_draw_text", {Str("Hi"), Num(2), Num(3)}, false, [] { Text_Draw(2, 3, "Hi", -1, -1); }});
  cases.push_back({"action_draw_text", {Str("Hi"), Num(2), Num(3)}, true, [] { Text_Draw(10, 7, "Hi", -1, -1); }});
  cases.push_back({"action_draw_text_transformed", {Str("Hi"), Num(2), Num(3), Num(2), Num(1), Num(0)}, false,
                   [] { Text_DrawTransformed(2, 3, "Hi", -1, -1, 2, 1, 0); }});
  cases.push_back({"action_draw_text_transformed", {Str("Hi"), Num(2), Num(3), Num(1), Num(2), Num(0)}, true,
                   [] { Text_DrawTransformed(10, 7, "Hi", -1, -1, 1, 2, 0); }});
  cases.push_back(
      {"action_draw_variable", {Str("a#b"), Num(1), Num(2)}, false, [] { Text_Draw(1, 2, "a\\#b", -1, -1); }});
  cases.push_back({"action_draw_life", {Num(4), Num(8), Str("Lives: ")}, false,
                   [] { Text_Draw(4, 8, "Lives: 3", -1, -1); }});
  for (Case& c : cases) {
    g_ActionRelative = c.relative;
    const GoldenImage got = Render([&] {
      white();
      Call(c.action, std::move(c.args), self, self);
    });
    g_ActionRelative = false;
    const GoldenImage want = Render([&] {
      white();
      c.expected();
    });
    bool inked = false;
    for (const uint32_t pixel : want.pixels) inked = inked || pixel != kGround;
    EXPECT_TRUE(inked) << c.action;
    EXPECT_TRUE(got.pixels == want.pixels) << c.action << (c.relative ? " relative" : "");
  }
  // The kept "#": one line, not the two the drawer makes of a plain "a#b".
  const GoldenImage variable = Render([&] {
    white();
    Call("action_draw_variable", {Str("a#b"), Num(1), Num(2)}, self, self);
  });
  const GoldenImage broken = Render([&] {
    white();
    Text_Draw(1, 2, "a#b", -1, -1);
  });
  EXPECT_FALSE(variable.pixels == broken.pixels);
  Font_Delete(font);
  Text_ResetDrawState();
}

TEST_F(action_DrawLibrary, FontActionSetsTheFontAndTheAlignment) {
  WriteStrip("glyphs.png", 4, 4, {kRed, kGreen});
  const int32_t font = Font_AddSprite(Sprite_Add("glyphs.png", 2, false, false, false, true, 0, 0), 32, false, 1);
  ASSERT_GE(font, 0);
  Text_ResetDrawState();
  const struct {
    double font, align;
    int32_t fontAfter, alignAfter;
  } cases[] = {
      {double(font), 2, font, 2},
      {double(font) + 1, 1, -1, 1},  // no such font: the built-in one
      {double(font), 7, font, 0},    // no such alignment: left
  };
  for (const auto& c : cases) {
    Call("action_font", {Num(c.font), Num(c.align)});
    EXPECT_EQ(g_TextState.font, c.fontAfter) << c.font << "," << c.align;
    EXPECT_EQ(g_TextState.halign, c.alignAfter) << c.font << "," << c.align;
  }
  Font_Delete(font);
  Text_ResetDrawState();
}

// Action numbers 0..15 name types and emitters of the one action system; what the actions set is
// the types' and emitters' own state.
TEST_F(action_DrawLibrary, ParticleActionsSetTheTypesAndEmittersOfTheActionSystem) {
  const ActionParticleState& state = g_ActionParticles;
  Call("action_partemit_burst", {Num(3), Num(0), Num(10)});
  EXPECT_NE(TakeError().find("The particle emitter must first be created."), std::string::npos);
  const int32_t system = state.system;
  ASSERT_TRUE(ParticleSystem_Exists(system));
  EXPECT_EQ(ParticleSystem_CountParticles(system), 0);

  // Numbers outside 0..15 make and set nothing.
  const int32_t typeSlots = ParticleType_Count();
  Call("action_parttype_create", {Num(16), Num(0), Num(-1), Num(1), Num(2), Num(0)});
  Call("action_parttype_create_old", {Num(-1), Num(0), Num(1), Num(2), Num(0), Num(0)});
  Call("action_parttype_life", {Num(-1), Num(10), Num(20)});
  Call("action_partemit_create", {Num(16), Num(0), Num(0), Num(10), Num(0), Num(10)});
  Call("action_partemit_burst", {Num(0), Num(16), Num(10)});
  Call("action_partemit_destroy", {Num(-3)});
  EXPECT_EQ(ParticleType_Count(), typeSlots);
  EXPECT_EQ(ParticleSystem_Get(system)->emitterCount, 0);
  EXPECT_EQ(TakeError(), "");

  Call("action_parttype_create", {Num(2), Num(1), Num(-1), Num(0.5), Num(1), Num(0.25)});
  const int32_t type = state.types[2];
  Call("action_parttype_create", {Num(2), Num(3), Num(-1), Num(0.5), Num(1), Num(0.25)});  // the same type again
  EXPECT_EQ(state.types[2], type);
  const ParticleType* t = ParticleType_Get(type);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->shape, 3);
  EXPECT_EQ(t->sprite, -1);
  EXPECT_TRUE(t->animate);
  EXPECT_FALSE(t->stretch);
  EXPECT_FALSE(t->randomImage);
  EXPECT_EQ(t->sizeMin, 0.5f);
  EXPECT_EQ(t->sizeMax, 1.0f);
  EXPECT_EQ(t->sizeIncrease, 0.25f);
  EXPECT_EQ(t->sizeWiggle, 0.0f);

  // The old form: shape, size without increase, a colour change.
  Call("action_parttype_create_old", {Num(5), Num(4), Num(0.2), Num(0.3), Num(0x0000FF), Num(0x00FF00)});
  const ParticleType* old = ParticleType_Get(state.types[5]);
  ASSERT_NE(old, nullptr);
  EXPECT_NE(state.types[5], type);
  EXPECT_EQ(old->shape, 4);
  EXPECT_EQ(old->sizeMin, 0.2f);
  EXPECT_EQ(old->sizeMax, 0.3f);
  EXPECT_EQ(old->sizeIncrease, 0.0f);
  EXPECT_EQ(old->colourMode, 1);
  EXPECT_EQ(old->colour[0], 0x0000FF);
  EXPECT_EQ(old->colour[1], 0x00FF00);

  // Kind 0 mixes the colours, any other changes between them; the alpha goes from one to the other.
  Call("action_parttype_colour", {Num(5), Num(0), Num(0x112233), Num(0x445566), Num(0.5), Num(0.25)});
  EXPECT_EQ(old->colourMode, 5);
  EXPECT_EQ(old->colour[0], 0x112233);
  EXPECT_EQ(old->colour[1], 0x445566);
  EXPECT_EQ(old->alpha1, 0.5f);
  EXPECT_EQ(old->alpha3, 0.25f);
  Call("action_parttype_color", {Num(5), Num(1), Num(0x010203), Num(0x040506), Num(1), Num(0)});
  EXPECT_EQ(old->colourMode, 1);
  EXPECT_EQ(old->colour[0], 0x010203);

  Call("action_parttype_life", {Num(2), Num(10), Num(20)});
  Call("action_parttype_speed", {Num(2), Num(1), Num(3), Num(45), Num(90), Num(0.125)});
  Call("action_parttype_gravity", {Num(2), Num(0.5), Num(270)});
  // Step particles of type 2 (one a step), death particles of the empty slot 9 (none).
  Call("action_parttype_secondary", {Num(2), Num(2), Num(1), Num(9), Num(4)});
  EXPECT_EQ(t->lifeMin, 10);
  EXPECT_EQ(t->lifeMax, 20);
  EXPECT_EQ(t->speedMin, 1.0f);
  EXPECT_EQ(t->speedMax, 3.0f);
  EXPECT_EQ(t->speedIncrease, -0.125f);  // the friction slows
  EXPECT_EQ(t->speedWiggle, 0.0f);
  EXPECT_EQ(t->directionMin, 45.0f);
  EXPECT_EQ(t->directionMax, 90.0f);
  EXPECT_EQ(t->directionIncrease, 0.0f);
  EXPECT_EQ(t->gravityAmount, 0.5f);
  EXPECT_EQ(t->gravityDirection, 270.0f);
  EXPECT_EQ(t->stepNumber, 1);
  EXPECT_EQ(t->stepType, type);
  EXPECT_EQ(t->deathNumber, 4);
  EXPECT_EQ(t->deathType, -1);

  Call("action_partemit_create", {Num(3), Num(1), Num(0), Num(10), Num(5), Num(15)});
  const int32_t emitter = state.emitters[3];
  ASSERT_TRUE(ParticleEmitter_Exists(system, emitter));
  const ParticleEmitter& e = ParticleSystem_Get(system)->emitters[emitter];
  EXPECT_EQ(e.xMin, 0.0f);
  EXPECT_EQ(e.xMax, 10.0f);
  EXPECT_EQ(e.yMin, 5.0f);
  EXPECT_EQ(e.yMax, 15.0f);
  EXPECT_EQ(e.shape, 1);
  EXPECT_EQ(e.distribution, 0);
  Call("action_partemit_burst", {Num(3), Num(2), Num(12)});
  ASSERT_EQ(ParticleSystem_CountParticles(system), 12);
  for (int32_t i = 0; i < 12; ++i) {
    const Particle& p = ParticleSystem_Get(system)->particles[i];
    EXPECT_EQ(p.type, type);
    EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.y >= 5 && p.y <= 15) << p.x << "," << p.y;
  }
  Call("action_partemit_stream", {Num(3), Num(5), Num(4)});
  EXPECT_EQ(ParticleSystem_Get(system)->emitters[emitter].streamNumber, 4);
  EXPECT_EQ(ParticleSystem_Get(system)->emitters[emitter].streamType, state.types[5]);

  // A destroyed emitter can be made again.
  Call("action_partemit_destroy", {Num(3)});
  EXPECT_FALSE(ParticleEmitter_Exists(system, emitter));
  EXPECT_EQ(state.emitters[3], -1);
  Call("action_partemit_create", {Num(3), Num(0), Num(0), Num(1), Num(0), Num(1)});
  ASSERT_TRUE(ParticleEmitter_Exists(system, state.emitters[3]));
  EXPECT_EQ(ParticleSystem_Get(system)->emitters[state.emitters[3]].xMax, 1.0f);

  // A new action system is the same system cleared, at its depth, with every type and emitter forgotten.
  Call("action_partsyst_create", {Num(-5)});
  EXPECT_EQ(state.system, system);
  EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
  EXPECT_EQ(ParticleSystem_Get(system)->depth, -5.0f);
  for (int32_t i = 0; i < kActionParticleSlots; ++i) {
    EXPECT_EQ(state.types[i], -1) << i;
    EXPECT_EQ(state.emitters[i], -1) << i;
  }
  Call("action_partemit_stream", {Num(3), Num(2), Num(1)});
  EXPECT_NE(TakeError().find("The particle emitter must first be created."), std::string::npos);

  Call("action_partsyst_destroy", {});
  EXPECT_FALSE(ParticleSystem_Exists(system));
  EXPECT_EQ(state.system, -1);
  Call("action_partsyst_clear", {});  // no system: none is made
  Call("action_partsyst_destroy", {});
  EXPECT_EQ(state.system, -1);
  EXPECT_EQ(TakeError(), "");
}

// A glint is one particle where the effect is made: it shows the system chosen, the place, the
// colour and the size band.
TEST_F(action_DrawLibrary, EffectGoesAboveOrBelowWhereAndAsTheActionSays) {
  CInstance* self = Make(8, 4);
  const struct {
    bool above, relative;
    double size;
    float x, y, sizeMin;
  } cases[] = {
      {true, false, 0, 5, 7, 0.4f},
      {false, false, 2, 5, 7, 1.2f},
      {false, true, 1, 13, 11, 0.75f},
  };
  for (const auto& c : cases) {
    g_ActionRelative = c.relative;
    Call("action_effect", {Num(6), Num(5), Num(7), Num(c.size), Num(0x00FF00), Num(c.above ? 1 : 0)}, self, self);
    g_ActionRelative = false;
    const int32_t chosen = Effect_System(!c.above), other = Effect_System(c.above);
    ASSERT_EQ(ParticleSystem_CountParticles(chosen), 1) << c.above;
    EXPECT_EQ(ParticleSystem_CountParticles(other), 0) << c.above;
    const Particle& p = ParticleSystem_Get(chosen)->particles[0];
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.colour, 0x00FF00);
    EXPECT_EQ(ParticleType_Get(p.type)->sizeMin, c.sizeMin) << c.size;
    Effect_Clear();
  }
}

// The replacement keeps the asset's flags and origin; a missing asset or file is reported and
// nothing changes.
TEST_F(action_DrawLibrary, ReplaceActionsReloadTheAssetKeepingItsFlags) {
  WriteStrip("old.png", 4, 4, {kRed});
  WriteStrip("new.png", 4, 6, {kRed, kGreen, kBlue});
  const int32_t sprite = Sprite_Add("old.png", 1, false, false, true, false, 2, 3);
  ASSERT_GE(sprite, 0);
  const int32_t background = Background_Add("old.png", true, true, false);
  ASSERT_GE(background, 0);

  struct {
    const char* action;
    std::vector<RValue> args;
    const char* error;
  } refused[] = {
      {"action_replace_sprite", {Num(sprite + 1), Str("new.png"), Num(3)}, "Trying to replace non-existing resource."},
      {"action_replace_sprite", {Num(sprite), Str("none.png"), Num(3)}, "File does not exist."},
      {"action_replace_sprite", {Num(sprite), Str(""), Num(3)}, "File does not exist."},
      {"action_replace_background", {Num(background + 1), Str("new.png"), Num(0)},
       "Trying to replace non-existing resource."},
      {"action_replace_background", {Num(background), Str("none.png"), Num(0)}, "File does not exist."},
  };
  for (auto& c : refused) {
    Call(c.action, std::move(c.args));
    EXPECT_NE(TakeError().find(c.error), std::string::npos) << c.action;
  }
  EXPECT_EQ(Sprite_Get(sprite)->m_frameCount, 1);
  EXPECT_EQ(Background_Get(background)->m_height, 4);

  Call("action_replace_sprite", {Num(sprite), Str("new.png"), Num(3)});
  Call("action_replace_background", {Num(background), Str("new.png"), Num(0)});
  EXPECT_EQ(TakeError(), "");
  const CSprite* s = Sprite_Get(sprite);
  EXPECT_EQ(s->m_frameCount, 3);
  EXPECT_EQ(s->m_width, 4);
  EXPECT_EQ(s->m_height, 6);
  EXPECT_FALSE(s->m_precise);
  EXPECT_FALSE(s->m_transparent);
  EXPECT_TRUE(s->m_smooth);
  EXPECT_EQ(s->m_xOrigin, 2);
  EXPECT_EQ(s->m_yOrigin, 3);
  const Background* b = Background_Get(background);
  EXPECT_EQ(b->m_width, 12);
  EXPECT_EQ(b->m_height, 6);
  EXPECT_TRUE(b->m_transparent);
  EXPECT_TRUE(b->m_smooth);
  EXPECT_FALSE(b->m_preload);
}

}  // namespace
