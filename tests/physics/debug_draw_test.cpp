// Debug drawing: the library's drawing through the renderer in pixels, the script flags as the
// library's, the colours, and an instance's own shapes and joints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "physics/physics_debug_draw.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "physics_game.h"
#include "support/builtin_call.h"
#include "world/instance.h"

using phyfix::PhysicsGame;
using ::testing::ElementsAre;
using vm::Call;
using vm::Num;

namespace {

using Calls = std::vector<std::string>;

// Writes down every shape it is given, one line each.
class RecordingPen : public PhysicsDebugPen {
 public:
  // Red is the lowest byte, so pure red is written as 0000ff and pure blue as ff0000.
  void SetColour(int32_t colour) override { Add("colour %06x", colour); }
  void Line(float x1, float y1, float x2, float y2) override { Add("line %g %g %g %g", x1, y1, x2, y2); }
  void Triangle(float x1, float y1, float x2, float y2, float x3, float y3) override {
    Add("triangle %g %g %g %g %g %g", x1, y1, x2, y2, x3, y3);
  }
  // Both formats take the same four numbers, so the outline flag changes just the last word.
  void Ellipse(float x1, float y1, float x2, float y2, bool outline) override {
    Add(outline ? "ellipse %g %g %g %g outline" : "ellipse %g %g %g %g filled", x1, y1, x2, y2);
  }
  void Rectangle(float x1, float y1, float x2, float y2) override { Add("rectangle %g %g %g %g", x1, y1, x2, y2); }
  // The recorded lines starting with the word given.
  Calls Kind(const std::string& word) const {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The order of the calls is kept.
    Calls out;
    for (const std::string& c : calls) {
      if (c.rfind(word, 0) == 0) out.push_back(c);
    }
    return out;
  }
  Calls calls;

 private:
  // Floats are widened to double when passed on, as %g expects. The longest line, a triangle with
  // six numbers, fits the buffer with room to spare.
  template <typename... A>
  void Add(const char* format, A... a) {
    char text[160];
    std::snprintf(text, sizeof text, format, a...);
    calls.emplace_back(text);
  }
};

// At scale 0.1 one library unit is 10 pixels. Expected coordinates in the tests are therefore
// plain room pixels.
class DebugWorld {
 public:
  DebugWorld() : game(0.1f, 60, 60) { Physics_RegisterFunctions(); }
  // An instance at (x, y) with one fixture made by the shape call given.
  CInstance* With(float x, float y, const char* shape, std::vector<double> shapeArgs, double density = 0) {
    CInstance* instance = game.Make(phyfix::kPlain, x, y);
    const double f = Call("physics_fixture_create").Real();
    // Shape builtins take the fixture id first, so it goes in front of the caller's shape
    // arguments.
    std::vector<RValue> args{Num(f)};
    for (double a : shapeArgs) args.push_back(Num(a));
    Call(shape, std::move(args));
    Call("physics_fixture_set_density", {Num(f), Num(density)});
    // Shape and density are set before the bind, which puts the finished definition on the
    // instance. The definition's id is not returned, as the tests need just the instance.
    Call("physics_fixture_bind", {Num(f), Num(instance->m_id)}, instance);
    return instance;
  }
  PhysicsGame game;
};

// 0.9 * 256 = 230.4 gives E6 and 0.7 * 256 = 179.2 gives B3. Full intensity would reach 256 and is
// capped at FF. Scaling by 255 would turn the 0.5 case into 7F instead of 80.
TEST(physics_debug_draw, LibraryColoursBecomeBytesOfTimes256Capped) {
  const struct {
    b2Color colour;
    int32_t expected;
  } cases[] = {
      {b2Color(1.0f, 0.0f, 0.0f), 0x0000FF},
      {b2Color(0.5f, 0.0f, 0.0f), 0x000080},
      {b2Color(0.0f, 0.5f, 1.0f), 0xFF8000},
      {b2Color(0.9f, 0.7f, 0.5f), 0x80B3E6},
      {b2Color(0.0f, 0.0f, 0.0f), 0x000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhysicsDebug_Colour(c.colour), c.expected) << c.colour.r << " " << c.colour.g << " " << c.colour.b;
  }
}

TEST(physics_debug_draw, TheRendererDrawsInPixelsAndSkipsDegenerateSolids) {
  RecordingPen pen;
  // The renderer takes pixels per unit, here 10, the inverse of the scale a world is created with.
  PhysicsDebugRender render(10.0f, pen);
  const b2Color red(1, 0, 0);
  const b2Vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Two vertices enclose no area, so no triangle may come out.
  render.DrawSolidPolygon(square, 2, red);
  EXPECT_THAT(pen.Kind("triangle"), ElementsAre());
  // A solid polygon becomes a fan around its first vertex: four corners give the triangles 0-1-2
  // and 0-2-3.
  render.DrawSolidPolygon(square, 4, red);
  EXPECT_THAT(pen.Kind("triangle"), ElementsAre("triangle 0 0 10 0 10 10", "triangle 0 0 10 10 0 10"));
  // The outline is closed, so three vertices give three lines, the last one back to the first.
  render.DrawPolygon(square, 3, red);
  EXPECT_THAT(pen.Kind("line"), ElementsAre("line 0 0 10 0", "line 10 0 10 10", "line 10 10 0 0"));
  pen.calls.clear();
  // Centre (2, 3) becomes (20, 30) and radius 0.5 becomes 5, giving the box 15 25 25 35. The solid
  // circle's axis is not drawn. A point's size is already in pixels, so 4 reaches 2 to each side.
  render.DrawCircle(b2Vec2(2, 3), 0.5f, red);
  render.DrawSolidCircle(b2Vec2(2, 3), 0.5f, b2Vec2(1, 0), red);
  render.DrawPoint(b2Vec2(2, 3), 4.0f, b2Color(0, 1, 0));
  EXPECT_THAT(pen.calls, ElementsAre("colour 0000ff", "ellipse 15 25 25 35 outline", "colour 0000ff",
                                     "ellipse 15 25 25 35 filled", "colour 00ff00", "rectangle 18 28 22 32"));
  pen.calls.clear();
  b2Transform xf(b2Vec2(1, 1), b2Rot(0.0f));
  // The origin lands on (10, 10) and both axes are 4 pixels long, x in red and y in blue.
  render.DrawTransform(xf);
  EXPECT_THAT(pen.calls, ElementsAre("colour 0000ff", "line 10 10 14 10", "colour ff0000", "line 10 10 10 14"));
}

TEST(physics_debug_draw, ScriptFlagsSwitchTheLibrarysOwn) {
  // The script's flag bits and how many triangles and lines they must produce for one box.
  // Combined flags add up: shapes, centres and boxes give 2 triangles and 2 + 4 lines.
  const struct {
    uint32_t flags;
    const char* kinds;  // what reaches the pen, in kind letters: t triangle, l line, c colour
    size_t triangles, lines;
  } cases[] = {
      {1, "shapes", 2, 0},           // a solid box
      {4, "centres", 0, 2},          // the two axes of the body's centre
      {8, "boxes", 0, 4},            // the bounding box outline
      {16 | 32, "nothing", 0, 0},    // no library flag
      {64, "pairs", 0, 0},           // the pair flag draws nothing in this library
      {1 | 4 | 8, "all three", 2, 6},
  };
  for (const auto& c : cases) {
    DebugWorld w;
    w.With(100, 100, "physics_fixture_set_box_shape", {10, 5});
    RecordingPen pen;
    PhysicsDebug_DrawWorld(w.game.World(), c.flags, pen);
    EXPECT_EQ(pen.Kind("triangle").size(), c.triangles) << c.kinds;
    EXPECT_EQ(pen.Kind("line").size(), c.lines) << c.kinds;
    // With nothing to draw not even a colour may be set, so the whole record must be empty.
    if (c.triangles + c.lines == 0) {
      EXPECT_THAT(pen.calls, ElementsAre()) << c.kinds;
    }
    // The box's body is still the single one in the world, so drawing has not added any.
    EXPECT_EQ(w.game.World()->Library()->GetBodyList()->GetNext(), nullptr);
  }
  // A two-sided edge also gets a square of 4 pixels at each end.
  DebugWorld w;
  // The instance stands at the origin, so the edge's own coordinates are also its place in the
  // room.
  w.With(0, 0, "physics_fixture_set_edge_shape", {10, 20, 50, 20});
  RecordingPen pen;
  PhysicsDebug_DrawWorld(w.game.World(), 1, pen);
  EXPECT_THAT(pen.Kind("line"), ElementsAre("line 10 20 50 20"));
  EXPECT_THAT(pen.Kind("rectangle"), ElementsAre("rectangle 8 18 12 22", "rectangle 48 18 52 22"));
}

// The whole record is compared, so a colour call would fail the test as well. The box outline runs
// from 90 to 110 and 45 to 55 around (100, 50). An edge, and an instance without a body, draw
// nothing.
TEST(physics_debug_draw, AnInstanceDrawsItsOwnShapesInTheCurrentColour) {
  DebugWorld w;
  CInstance* box = w.With(100, 50, "physics_fixture_set_box_shape", {10, 5});
  CInstance* ball = w.With(200, 50, "physics_fixture_set_circle_shape", {8});
  CInstance* edge = w.With(0, 0, "physics_fixture_set_edge_shape", {10, 20, 50, 20});
  CInstance* bare = w.game.Make(phyfix::kPlain, 0, 0);
  const struct {
    CInstance* instance;
    Calls expected;
  } cases[] = {
      {box, {"line 90 45 110 45", "line 110 45 110 55", "line 110 55 90 55", "line 90 55 90 45"}},
      {ball, {"ellipse 192 42 208 58 outline"}},
      {edge, {}},
      {bare, {}},
  };
  for (const auto& c : cases) {
    RecordingPen pen;
    PhysicsDebug_DrawInstance(w.game.World(), c.instance, pen);
    EXPECT_EQ(pen.calls, c.expected) << c.instance->m_id;
  }
}

TEST(physics_debug_draw, JointsDrawByTheirKind) {
  DebugWorld w;
  CInstance* a = w.With(100, 100, "physics_fixture_set_box_shape", {5, 5}, 1);
  CInstance* b = w.With(140, 100, "physics_fixture_set_box_shape", {5, 5}, 1);
  Call("physics_joint_revolute_create",
       {Num(a->m_id), Num(b->m_id), Num(120), Num(90), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
  RecordingPen pen;
  PhysicsDebug_DrawInstance(w.game.World(), a, pen);
  // Four lines outline the box and two more form the joint's mark.
  EXPECT_THAT(pen.Kind("line").size(), 6u);
  Calls lines = pen.Kind("line");
  // Shapes come before joints, so the last two lines are the mark: a diagonal cross reaching 2
  // pixels from the anchor point (120, 90).
  EXPECT_THAT(Calls(lines.end() - 2, lines.end()), ElementsAre("line 118 88 122 92", "line 118 92 122 88"));

  CInstance* c = w.With(300, 100, "physics_fixture_set_box_shape", {5, 5}, 1);
  CInstance* d = w.With(300, 200, "physics_fixture_set_box_shape", {5, 5}, 1);
  Call("physics_joint_distance_create", {Num(c->m_id), Num(d->m_id), Num(300), Num(110), Num(300), Num(190), Num(0)});
  RecordingPen other;
  // Drawn from the joint's second instance, the line still runs from the first anchor to the
  // second, and it follows the four lines of the box.
  PhysicsDebug_DrawInstance(w.game.World(), d, other);
  lines = other.Kind("line");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), "line 300 110 300 190");
  EXPECT_THAT(other.Kind("colour"), ElementsAre());  // the current colour stays
}

TEST(physics_debug_draw, BuiltinsNeedAWorld) {
  // DebugWorld always creates a world, so this test sets up the game itself with scale 0 to have
  // none.
  PhysicsGame game(0.0f);
  Physics_RegisterFunctions();
  Call("physics_world_draw_debug", {Num(1)});
  EXPECT_THAT(game.TakeError(), ::testing::HasSubstr("The current room does not have a physics world representation"));
  Call("physics_draw_debug");
  EXPECT_THAT(game.TakeError(), ::testing::HasSubstr("The current room does not have a physics world representation"));
}

}  // namespace
