// The model builders: the commands each appends to a model (vertices, normals, texture
// coordinates, the colour form by argument count, segment counts and the ellipsoid's split), the
// world matrix of the moment kept in the vertices, and each model drawn through the 3-D state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/support/game_harness.h"
#include "game_link.h"
#include "gfx/frame.h"
#include "gfx/model.h"
#include "gfx/png_golden.h"
#include "gfx/readback.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "runtime/memory_manager.h"
#include "support/builtin_call.h"

namespace {

using gametest::GameHarness;
using gapi::Value;

struct V3 {
  double x, y, z;
};

// A vertex command unpacked into named parts. `kind` is the command's own kind; `colour` and
// `alpha` mean something only for the coloured kind and stay 0 for the others.
struct Vertex {
  int32_t kind;
  V3 p, n;
  double u, v;
  int32_t colour;
  double alpha;
};

// A model's commands read back: primitives of vertices, with the kind each began with.
struct Primitive {
  // Stays -1 for vertices that no begin command preceded, so a check for kind 4 catches a builder
  // that forgot its begin.
  int32_t kind = -1;
  std::vector<Vertex> vertices;
  bool ended = false;
};

// Walks the command list once and groups it by begin commands. The result is a copy, so it stays
// valid when the model changes later. An id without a model gives an empty list, as does a model
// without commands, which is why callers check the size before they index.
std::vector<Primitive> Read(int32_t model) {
  std::vector<Primitive> out;
  const Model* m = Model_Get(model);
  if (m == nullptr) return out;
  for (const ModelCommand& c : m->commands) {
    if (c.kind == kModelBegin) {
      out.push_back({});
      out.back().kind = static_cast<int32_t>(c.Float(1));
    } else if (c.kind == kModelEnd) {
      // An end only marks the current primitive and does not close it to more vertices: a vertex
      // after an end would still join that primitive. A stray end before any begin is dropped.
      if (!out.empty()) out.back().ended = true;
    } else {
      if (out.empty()) out.push_back({});
      // Slots count from 1: position in 1 to 3, normal in 4 to 6, u and v in 7 and 8. Colour and
      // alpha sit in 9 and 10 and are read only for the coloured kind below.
      Vertex v{c.kind, {c.Float(1), c.Float(2), c.Float(3)}, {c.Float(4), c.Float(5), c.Float(6)}, c.Float(7), c.Float(8), 0, 0};
      if (c.kind == kModelVertexNormalTextureColour) {
        v.colour = c.Int(9);
        v.alpha = c.Float(10);
      }
      out.back().vertices.push_back(v);
    }
  }
  return out;
}

int32_t NewModel() { return vm::Call("d3d_model_create").Id(); }

// Calls a builder with exactly these arguments; `model` goes first.
Value Build(int32_t script, int32_t model, const std::vector<double>& rest) {
  // The script sees rest.size() + 1 arguments. That count matters, because it is what makes a
  // builder choose between its plain and its coloured form.
  std::vector<Value> values{Value(model)};
  for (double d : rest) values.emplace_back(d);
  // Pointers are taken only once `values` is complete; growing the vector afterwards could move
  // its elements and leave them dangling.
  std::vector<const Value*> args;
  for (const Value& v : values) args.push_back(&v);
  return gapi::CallScript(script, static_cast<int32_t>(args.size()), args.data());
}

// Takes the sixteen elements in the order World() lays them out; a shorter vector would be read
// past its end. The matrix stays in force until the next call, so tests set it again before each
// build.
void SetWorld(const std::vector<double>& m) {
  Value array = bi::array_create({16});
  for (int32_t i = 0; i < 16; ++i) bi::array_set(array, i, m[static_cast<size_t>(i)]);
  std::vector<RValue> args(2);
  args[0] = vm::Num(2);
  Value_Copy(&args[1], array.Raw());
  vm::Call("matrix_set", std::move(args));
}

// Scale on the diagonal and translation in elements 12 to 14, so a point becomes (sx * x + tx, sy
// * y + ty, sz * z + tz). World(1, 1, 1, 5, 0, 0) takes x 10 to 15, and World(2, 1, 1, 0, 0, 0)
// takes it to 20.
std::vector<double> World(double sx, double sy, double sz, double tx, double ty, double tz) {
  return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1};
}

// Loose enough for expected values typed to eight decimals, such as 0.70710678, and for
// single-precision rounding at the small sizes used here.
constexpr double kTol = 1e-5;

// Compares component by component, not by distance. A NaN in either vector makes the result false,
// since a comparison with NaN never holds.
bool Near(const V3& a, const V3& b) {
  return std::fabs(a.x - b.x) < kTol && std::fabs(a.y - b.y) < kTol && std::fabs(a.z - b.z) < kTol;
}

std::string Show(const V3& a) {
  return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.z) + ")";
}

// Uses only EXPECT checks, so one call reports a wrong position, normal, u and v together. Kind,
// colour and alpha are not compared; tests that care about them check them separately.
void ExpectVertex(const Vertex& got, const V3& p, const V3& n, double u, double v, const std::string& what) {
  EXPECT_TRUE(Near(got.p, p)) << what << ": position " << Show(got.p) << ", want " << Show(p);
  EXPECT_TRUE(Near(got.n, n)) << what << ": normal " << Show(got.n) << ", want " << Show(n);
  EXPECT_NEAR(got.u, u, kTol) << what << ": u";
  EXPECT_NEAR(got.v, v, kTol) << what << ": v";
}

// The cross product of the edges a to b and a to c: it is perpendicular to the triangle, and its
// sign tells the winding. (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1); swapping the last two
// corners gives (0, 0, -1).
V3 Cross(const V3& a, const V3& b, const V3& c) {
  const V3 e{b.x - a.x, b.y - a.y, b.z - a.z}, f{c.x - a.x, c.y - a.y, c.z - a.z};
  return {e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
}
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(tr3d_models_Quads, FloorsAndWallsEmitTwoTrianglesFromTheFirstCorner) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  struct Expected {
    V3 p;
    double u, v;
  };
  // The expected normals follow from the extents. The sloping floor climbs 10 over an x run of 10,
  // so its normal is (-10, 0, 10) over 14.142. A wall's normal is (dy, -dx) over its length: a run
  // of 10 along x gives (0, -1), and a run of 10 along y gives (1, 0). Reversing the run flips the
  // sign. Where that length is 0 the normal must be zero and not NaN; the last floor is such a
  // case although it runs 5 along y, because neither x nor z changes.
  const struct {
    const char* what;
    int32_t script;
    std::vector<double> args;
    V3 normal;
    std::vector<Expected> vertices;  // empty: only the normal is checked
  } cases[] = {
      {"level floor",
       script::tr3d_model_floor,
       {0, 0, 0, 10, 20, 0, 2, 3},
       {0, 0, 1},
       {{{0, 0, 0}, 0, 0}, {{10, 20, 0}, 2, 3}, {{10, 0, 0}, 2, 0}, {{0, 0, 0}, 0, 0}, {{0, 20, 0}, 0, 3}, {{10, 20, 0}, 2, 3}}},
      {"floor sloping up along x",
       script::tr3d_model_floor,
       {0, 0, 0, 10, 20, 10, 1, 1},
       {-0.70710678, 0, 0.70710678},
       {{{0, 0, 0}, 0, 0}, {{10, 20, 10}, 1, 1}, {{10, 0, 10}, 1, 0}, {{0, 0, 0}, 0, 0}, {{0, 20, 0}, 0, 1}, {{10, 20, 10}, 1, 1}}},
      {"level floor drawn from x 10 back to 0 faces down", script::tr3d_model_floor, {10, 0, 0, 0, 20, 0, 1, 1}, {0, 0, -1}, {}},
      {"wall along x",
       script::tr3d_model_wall,
       {0, 0, 0, 10, 0, 5, 1, 1},
       {0, -1, 0},
       {{{0, 0, 5}, 0, 1}, {{10, 0, 0}, 1, 0}, {{10, 0, 5}, 1, 1}, {{0, 0, 5}, 0, 1}, {{0, 0, 0}, 0, 0}, {{10, 0, 0}, 1, 0}}},
      {"wall along y", script::tr3d_model_wall, {0, 0, 0, 0, 10, 5, 1, 1}, {1, 0, 0}, {}},
      {"wall along y reversed", script::tr3d_model_wall, {0, 10, 0, 0, 0, 5, 1, 1}, {-1, 0, 0}, {}},
      {"wall whose ends coincide", script::tr3d_model_wall, {3, 4, 0, 3, 4, 5, 1, 1}, {0, 0, 0}, {}},
      {"floor with no extent", script::tr3d_model_floor, {2, 0, 1, 2, 5, 1, 1, 1}, {0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    const int32_t m = NewModel();
    EXPECT_EQ(Build(c.script, m, c.args).Real(), 0) << c.what;
    const std::vector<Primitive> ps = Read(m);
    ASSERT_EQ(ps.size(), 1u) << c.what;
    // Kind 4 is a triangle list, in which each three vertices stand alone. This is why two corners
    // of the quad appear twice among its six vertices.
    EXPECT_EQ(ps[0].kind, 4) << c.what;
    EXPECT_TRUE(ps[0].ended) << c.what;
    ASSERT_EQ(ps[0].vertices.size(), 6u) << c.what;
    // One begin, six vertices and one end. Read() would not show a doubled end, so the raw command
    // count is checked too.
    EXPECT_EQ(Model_Get(m)->commands.size(), 8u) << c.what;
    for (size_t i = 0; i < 6; ++i) {
      const Vertex& v = ps[0].vertices[i];
      EXPECT_EQ(v.kind, kModelVertexNormalTexture) << c.what;
      EXPECT_TRUE(Near(v.n, c.normal)) << c.what << " vertex " << i << ": normal " << Show(v.n);
      if (!c.vertices.empty()) {
        const Expected& e = c.vertices[i];
        ExpectVertex(v, e.p, c.normal, e.u, e.v, std::string(c.what) + " vertex " + std::to_string(i));
      }
    }
  }
}

// Every other count of nine or more, the one just below the full count too, gives the plain form.
TEST(tr3d_models_Colour, TheColourFormOnlyAtTheFullArgumentCount) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const std::vector<double> flat = {0, 0, 0, 4, 3, 2, 1, 1};
  const std::vector<double> round = {0, 0, 0, 4, 3, 2, 1, 1, 1, 5};
  const std::vector<double> egg = {0, 0, 0, 4, 3, 2, 1, 1, 5};
  const struct {
    const char* what;
    int32_t script;
    // The arguments after the model, without colour and alpha.
    std::vector<double> required;
    // The total count that selects the colour form, with the model, colour and alpha included: for
    // the floor 1 + 8 + 2 = 11.
    int32_t full;
  } builders[] = {
      {"floor", script::tr3d_model_floor, flat, 11},       {"wall", script::tr3d_model_wall, flat, 11},
      {"block", script::tr3d_model_block, flat, 11},       {"cylinder", script::tr3d_model_cylinder, round, 13},
      {"cone", script::tr3d_model_cone, round, 13},        {"ellipsoid", script::tr3d_model_ellipsoid, egg, 12},
  };
  constexpr double kColour = 0x3070F0, kAlpha = 0.25;
  for (const auto& b : builders) {
    const int32_t required = static_cast<int32_t>(b.required.size()) + 1;
    // Runs from the smallest accepted count to one past the full one: 9 to 12 for the floor, 11 to
    // 14 for the cylinder and 10 to 13 for the ellipsoid.
    for (int32_t count = required; count <= b.full + 1; ++count) {
      std::vector<double> args = b.required;
      // The extra arguments look like a colour and an alpha whatever their place.
      while (static_cast<int32_t>(args.size()) + 1 < count) args.push_back(args.size() % 2 == 0 ? kAlpha : kColour);
      // The alternating filler does not always end in the right order. For the floor it puts alpha
      // at index 8 and the colour at 9, so both are overwritten here. The offsets are 3 and 2
      // because `args` lacks the model: with a full count of 11, the colour belongs at index 8 and
      // alpha at 9.
      if (count >= b.full) {
        args[static_cast<size_t>(b.full - 3)] = kColour;
        args[static_cast<size_t>(b.full - 2)] = kAlpha;
      }
      const int32_t m = NewModel();
      Build(b.script, m, args);
      const std::vector<Primitive> ps = Read(m);
      ASSERT_FALSE(ps.empty()) << b.what << " with " << count;
      // Equality, not "at least": with 12 arguments the floor still has a colour and an alpha in
      // their proper places, yet must give plain vertices.
      const bool coloured = count == b.full;
      for (const Primitive& p : ps) {
        for (const Vertex& v : p.vertices) {
          ASSERT_EQ(v.kind, coloured ? kModelVertexNormalTextureColour : kModelVertexNormalTexture)
              << b.what << " with " << count << " arguments";
          if (coloured) {
            EXPECT_EQ(v.colour, static_cast<int32_t>(kColour)) << b.what;
            // Compared as floats, so alpha may be stored in single precision.
            EXPECT_FLOAT_EQ(static_cast<float>(v.alpha), static_cast<float>(kAlpha)) << b.what;
          }
        }
      }
    }
    // Short of the required arguments nothing is added; a model id that names no model takes nothing.
    const int32_t m = NewModel();
    // Drops just the last required argument, so the floor is called with 8 arguments including the
    // model, one below its minimum.
    std::vector<double> shortArgs(b.required.begin(), b.required.end() - 1);
    EXPECT_EQ(Build(b.script, m, shortArgs).Real(), 0) << b.what;
    EXPECT_TRUE(Model_Get(m)->commands.empty()) << b.what;
    EXPECT_EQ(Build(b.script, 4000, b.required).Real(), 0) << b.what;
  }
}

TEST(tr3d_models_Block, FacesFaceOutWithTheirOwnTextureRuns) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const int32_t m = NewModel();
  // Three different sizes, 1, 2 and 3, keep the axes apart: a texture run divided by the wrong
  // size, or a face placed on the wrong axis, changes the numbers.
  Build(script::tr3d_model_block, m, {0, 0, 0, 1, 2, 3, 1, 1});
  const std::vector<Primitive> ps = Read(m);
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].vertices.size(), 36u);
  EXPECT_EQ(ps[0].kind, 4);
  // Per face, in order: its normal, and u and v as functions of the corner.
  const struct {
    V3 normal;
    // Both runs go from 0 to 1 because the repeats passed above are 1. Some run backwards: on the
    // face towards +x, u is 1 - y / 2, so the corner at y 0 has u 1 and the one at y 2 has u 0.
    double (*u)(const V3&);
    double (*v)(const V3&);
  } faces[6] = {
      {{0, 0, 1}, [](const V3& p) { return p.x; }, [](const V3& p) { return p.y / 2; }},
      {{0, 0, -1}, [](const V3& p) { return p.x; }, [](const V3& p) { return p.y / 2; }},
      {{0, 1, 0}, [](const V3& p) { return p.x; }, [](const V3& p) { return p.z / 3; }},
      {{1, 0, 0}, [](const V3& p) { return 1 - p.y / 2; }, [](const V3& p) { return p.z / 3; }},
      {{0, -1, 0}, [](const V3& p) { return 1 - p.x; }, [](const V3& p) { return p.z / 3; }},
      {{-1, 0, 0}, [](const V3& p) { return p.y / 2; }, [](const V3& p) { return p.z / 3; }},
  };
  const V3 centre{0.5, 1, 1.5};
  for (int32_t f = 0; f < 6; ++f) {
    for (int32_t t = 0; t < 2; ++t) {
      // Six vertices a face and three a triangle: face 3, triangle 1 starts at vertex 21.
      const Vertex* tri = &ps[0].vertices[static_cast<size_t>(f * 6 + t * 3)];
      // Wound the way the face looks, and lying on the side of the box its normal points to.
      EXPECT_GT(Dot(Cross(tri[0].p, tri[1].p, tri[2].p), faces[f].normal), 0) << "face " << f << " triangle " << t;
      for (int32_t k = 0; k < 3; ++k) {
        const Vertex& v = tri[k];
        const std::string what = "face " + std::to_string(f) + " vertex " + std::to_string(t * 3 + k);
        EXPECT_EQ(v.n.x, faces[f].normal.x) << what;
        EXPECT_EQ(v.n.y, faces[f].normal.y) << what;
        EXPECT_EQ(v.n.z, faces[f].normal.z) << what;
        const V3 out{v.p.x - centre.x, v.p.y - centre.y, v.p.z - centre.z};
        // Half the box's size along the normal, the distance from the centre to this face. For the
        // face towards -x it is 0.5, and a vertex at x 0 gives (-0.5) * (-1) = 0.5. A vertex on
        // the opposite side would give -0.5, so the sign matters as much as the size.
        const double reach = std::fabs(Dot(faces[f].normal, {0.5, 1, 1.5}));
        EXPECT_DOUBLE_EQ(Dot(out, faces[f].normal), reach) << what;
        EXPECT_DOUBLE_EQ(v.u, faces[f].u(v.p)) << what;
        EXPECT_DOUBLE_EQ(v.v, faces[f].v(v.p)) << what;
      }
    }
    // Both triangles start at one corner and together cover the face's four corners.
    EXPECT_TRUE(Near(ps[0].vertices[static_cast<size_t>(f * 6)].p, ps[0].vertices[static_cast<size_t>(f * 6 + 3)].p));
  }
}

TEST(tr3d_models_Round, TheFirstSegmentsOfTheCylinderAndCone) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  // Two different repeats, neither of them 1, so that swapped or ignored repeats show up in u and
  // v.
  const double H = 2, V = 3;
  const int32_t cyl = NewModel();
  // The bounds -1 to 1 put a ring of radius 1 around the z axis, and four steps make each segment
  // a quarter turn. The 1 before the step count asks for the closed form, with caps.
  Build(script::tr3d_model_cylinder, cyl, {-1, -1, 0, 1, 1, 2, H, V, 1, 4});
  const int32_t cone = NewModel();
  Build(script::tr3d_model_cone, cone, {-1, -1, 0, 1, 1, 2, H, V, 1, 4});
  // The ring starts at +x and y falls as the angle grows, so the point at 90 degrees is (0, -1).
  // `east` and `south` are the outward normals at the two edges of the first segment.
  const V3 up{0, 0, 1}, down{0, 0, -1}, east{1, 0, 0}, south{0, -1, 0};
  const struct {
    const char* what;
    int32_t model;
    // A closed cylinder has two side triangles and one in each cap for a segment, 12 vertices; a
    // closed cone has one side triangle and one in its base, 6.
    size_t perSegment;
    // The vertices of the first segment, from 0 to 90 degrees. On the side u is H * (1 - angle /
    // 360), so it falls from 2 to 1.5. The caps have u 0 throughout and v fixed at V on top and 0
    // below. The leading 0 and the two trailing ones are kind, colour and alpha, which
    // ExpectVertex ignores.
    std::vector<Vertex> first;
  } cases[] = {
      {"cylinder",
       cyl,
       12,
       {{0, {1, 0, 2}, east, H, V, 0, 0},
        {0, {0, -1, 2}, south, 0.75 * H, V, 0, 0},
        {0, {0, -1, 0}, south, 0.75 * H, 0, 0, 0},
        {0, {1, 0, 2}, east, H, V, 0, 0},
        {0, {0, -1, 0}, south, 0.75 * H, 0, 0, 0},
        {0, {1, 0, 0}, east, H, 0, 0, 0},
        {0, {0, 0, 2}, up, 0, V, 0, 0},
        {0, {0, -1, 2}, up, 0, V, 0, 0},
        {0, {1, 0, 2}, up, 0, V, 0, 0},
        {0, {0, 0, 0}, down, 0, 0, 0, 0},
        {0, {1, 0, 0}, down, 0, 0, 0, 0},
        {0, {0, -1, 0}, down, 0, 0, 0, 0}}},
      {"cone",
       cone,
       6,
       {{0, {1, 0, 0}, east, H, 0, 0, 0},
        {0, {0, 0, 2}, up, 0.75 * H, V, 0, 0},
        {0, {0, -1, 0}, south, 0.75 * H, 0, 0, 0},
        {0, {0, 0, 0}, down, 0, 0, 0, 0},
        {0, {1, 0, 0}, down, 0, 0, 0, 0},
        {0, {0, -1, 0}, down, 0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    const std::vector<Primitive> ps = Read(c.model);
    ASSERT_EQ(ps.size(), 1u) << c.what;
    ASSERT_EQ(ps[0].vertices.size(), 4 * c.perSegment) << c.what;
    for (size_t i = 0; i < c.first.size(); ++i) {
      const Vertex& e = c.first[i];
      ExpectVertex(ps[0].vertices[i], e.p, e.n, e.u, e.v, std::string(c.what) + " vertex " + std::to_string(i));
    }
    // The ring closes: the last segment ends where the first began, with u at 0.
    const Vertex& last = ps[0].vertices[3 * c.perSegment + 2];
    EXPECT_TRUE(Near(last.p, {1, 0, 0})) << c.what << ": " << Show(last.p);
    EXPECT_EQ(last.u, 0) << c.what;
  }
}

TEST(tr3d_models_Round, TheStepRuleClampsButNeverRounds) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const double H = 1.5;
  // Steps are held between 3 and 100: 2 and -7 give 3 segments, and 1000 gives 100. A fraction is
  // kept, and segments are added while their index is below it: for 3.5 these are 0, 1, 2 and 3,
  // so four.
  const struct {
    double steps;
    double closed;
    int32_t segments;
  } cases[] = {{2, 0, 3}, {1000, 0, 100}, {3.5, 0, 4}, {3.5, 1, 4}, {-7, 1, 3}, {100, 1, 100}};
  for (const auto& c : cases) {
    const std::string what = "steps " + std::to_string(c.steps) + (c.closed > 0.5 ? " closed" : " open");
    const int32_t cyl = NewModel(), cone = NewModel();
    Build(script::tr3d_model_cylinder, cyl, {0, 0, 0, 2, 2, 1, H, 1, c.closed, c.steps});
    Build(script::tr3d_model_cone, cone, {0, 0, 0, 2, 2, 1, H, 1, c.closed, c.steps});
    // Without caps only the side is left: two triangles a segment for the cylinder and one for the
    // cone.
    const size_t cylPer = c.closed > 0.5 ? 12 : 6, conePer = c.closed > 0.5 ? 6 : 3;
    const std::vector<Primitive> a = Read(cyl), b = Read(cone);
    ASSERT_EQ(a.size(), 1u) << what;
    ASSERT_EQ(b.size(), 1u) << what;
    EXPECT_EQ(a[0].vertices.size(), cylPer * static_cast<size_t>(c.segments)) << what;
    EXPECT_EQ(b[0].vertices.size(), conePer * static_cast<size_t>(c.segments)) << what;
  }
  // 3.5 steps: the fourth segment ends at 4 * 360 / 3.5 degrees, past the full turn, and u goes below 0.
  const double end = 4 * 360 / 3.5 * M_PI / 180;
  // The bounds 0 to 2 put the centre at (1, 1) with radius 1; y again falls with the angle.
  const V3 ring{1 + std::cos(end), 1 - std::sin(end), 0};
  const int32_t cyl = NewModel(), cone = NewModel();
  Build(script::tr3d_model_cylinder, cyl, {0, 0, 0, 2, 2, 1, H, 1, 0, 3.5});
  Build(script::tr3d_model_cone, cone, {0, 0, 0, 2, 2, 1, H, 1, 0, 3.5});
  // Copied by value, because the list Read() returns is gone at the end of the statement. The
  // index is the third vertex of the fourth segment, at six vertices a segment for the open
  // cylinder and three for the open cone.
  const Vertex cylEnd = Read(cyl)[0].vertices[3 * 6 + 2];
  const Vertex coneEnd = Read(cone)[0].vertices[3 * 3 + 2];
  ExpectVertex(cylEnd, ring, {std::cos(end), -std::sin(end), 0}, -H / 7, 0, "cylinder's last edge");
  ExpectVertex(coneEnd, ring, {std::cos(end), -std::sin(end), 0}, -H / 7, 0, "cone's last edge");
}

TEST(tr3d_models_Ellipsoid, BandsSplitIntoASecondPrimitivePastTheLimit) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const struct {
    double steps;
    // With n segments and half as many bands, rounded up, each pole band has n triangles and each
    // band between has 2n. For 5 steps there are 3 bands: 5 + 10 + 5 = 20. The split falls between
    // whole bands: 74 steps make 37 bands, of which 74 + 35 * 148 = 5254 triangles go first and
    // the last 74 start a new primitive. For 100 steps, 100 + 26 * 200 = 5300 go first and 22 *
    // 200 + 100 = 4500 follow.
    std::vector<size_t> triangles;  // per primitive
  } cases[] = {
      {3, {6}}, {5, {20}}, {3.5, {8}}, {1, {6}}, {73, {5256}}, {74, {5254, 74}}, {100, {5300, 4500}}, {500, {5300, 4500}},
  };
  for (const auto& c : cases) {
    const int32_t m = NewModel();
    Build(script::tr3d_model_ellipsoid, m, {-1, -1, -1, 1, 1, 1, 1, 1, c.steps});
    const std::vector<Primitive> ps = Read(m);
    ASSERT_EQ(ps.size(), c.triangles.size()) << "steps " << c.steps;
    for (size_t i = 0; i < ps.size(); ++i) {
      EXPECT_EQ(ps[i].kind, 4);
      // A split has to end the first primitive before it begins the second.
      EXPECT_TRUE(ps[i].ended);
      EXPECT_EQ(ps[i].vertices.size(), 3 * c.triangles[i]) << "steps " << c.steps << " primitive " << i;
    }
  }
}

TEST(tr3d_models_Ellipsoid, RingsRunFromTheUpperPoleWithTheNormalsOfASphere) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const double H = 2, V = 4;
  const int32_t m = NewModel();
  Build(script::tr3d_model_ellipsoid, m, {-1, -1, -1, 1, 1, 1, H, V, 4});
  const std::vector<Primitive> ps = Read(m);
  ASSERT_EQ(ps.size(), 1u);
  // Two bands of four segments, each band with one triangle a segment.
  ASSERT_EQ(ps[0].vertices.size(), 24u);
  const std::vector<Vertex>& v = ps[0].vertices;
  // The first triangle runs pole, 90 degrees, 0 degrees. Halfway down from the pole v is half of
  // V, and u falls with the angle as on the cylinder: 2 at 0 degrees and 1.5 at 90.
  ExpectVertex(v[0], {0, 0, 1}, {0, 0, 1}, H, 0, "upper pole");
  ExpectVertex(v[1], {0, -1, 0}, {0, -1, 0}, 0.75 * H, 0.5 * V, "equator at 90 degrees");
  ExpectVertex(v[2], {1, 0, 0}, {1, 0, 0}, H, 0.5 * V, "equator at 0 degrees");
  // The last band reaches the lower pole with v at its full value.
  ExpectVertex(v[23], {0, 0, -1}, {0, 0, -1}, 0, V, "lower pole");
  // On a sphere every normal points from the centre to its vertex, on a squashed one the same
  // directions stay while the points move.
  const int32_t sphere = NewModel(), squashed = NewModel();
  // A unit sphere around the origin, so that a vertex's position is also its outward unit normal.
  // Seven steps give an odd count, so nothing here leans on quarter turns.
  Build(script::tr3d_model_ellipsoid, sphere, {-1, -1, -1, 1, 1, 1, 1, 1, 7});
  // Radius 3 along x, 1 along y and no height at all. The points become (3x, y, 0), but the
  // normals must still match the sphere's; normals derived from the flattened shape would not.
  Build(script::tr3d_model_ellipsoid, squashed, {-3, -1, 0, 3, 1, 0, 1, 1, 7});
  const std::vector<Vertex> a = Read(sphere)[0].vertices;
  const std::vector<Vertex> b = Read(squashed)[0].vertices;
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(Near(a[i].n, a[i].p)) << "vertex " << i << ": " << Show(a[i].n) << " at " << Show(a[i].p);
    EXPECT_TRUE(Near(b[i].n, a[i].n)) << "vertex " << i;
    EXPECT_TRUE(Near(b[i].p, {3 * a[i].p.x, a[i].p.y, 0})) << "vertex " << i << ": " << Show(b[i].p);
  }
}

// The world matrix of the moment of the call goes into the stored vertices and stays there.
TEST(tr3d_models_Transform, EveryBuilderKeepsTheWorldMatrixOfItsCall) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  const struct {
    const char* what;
    int32_t script;
    std::vector<double> args;
  } builders[] = {
      {"floor", script::tr3d_model_floor, {0, 0, 0, 10, 20, 0, 2, 3}},
      {"wall", script::tr3d_model_wall, {0, 0, 0, 10, 0, 5, 1, 1}},
      {"block", script::tr3d_model_block, {0, 0, 0, 1, 2, 3, 1, 1}},
      {"cylinder", script::tr3d_model_cylinder, {-1, -1, 0, 1, 1, 2, 1, 1, 1, 6}},
      {"cone", script::tr3d_model_cone, {-1, -1, 0, 1, 1, 2, 1, 1, 1, 6}},
      {"ellipsoid", script::tr3d_model_ellipsoid, {-1, -2, -3, 1, 2, 3, 1, 1, 6}},
  };
  for (const auto& b : builders) {
    // Identity first: the vertices built here are the baseline that the moved and stretched copies
    // are compared with.
    SetWorld(World(1, 1, 1, 0, 0, 0));
    const int32_t plain = NewModel();
    Build(b.script, plain, b.args);
    SetWorld(World(1, 1, 1, 5, 0, 0));
    const int32_t moved = NewModel();
    Build(b.script, moved, b.args);
    SetWorld(World(2, 1, 1, 0, 0, 0));
    const int32_t stretched = NewModel();
    Build(b.script, stretched, b.args);
    // A later world matrix changes nothing stored.
    SetWorld(World(3, 3, 3, 7, 7, 7));
    // Sets a clearly different world matrix and runs the game's own matrix update before reading
    // back, so a builder that only referred to the matrix would give changed vertices.
    h.Call(script::tr3d_matrix_update);
    // Reading only the first primitive is enough: at six steps the ellipsoid is far below its
    // split.
    const std::vector<Vertex> a = Read(plain)[0].vertices, m = Read(moved)[0].vertices, s = Read(stretched)[0].vertices;
    ASSERT_EQ(a.size(), m.size()) << b.what;
    ASSERT_EQ(a.size(), s.size()) << b.what;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(Near(m[i].p, {a[i].p.x + 5, a[i].p.y, a[i].p.z})) << b.what << " vertex " << i;
      // A translation must move positions only. If it leaked into the normals, they would be off
      // by 5 in x.
      EXPECT_TRUE(Near(m[i].n, a[i].n)) << b.what << " vertex " << i;
      EXPECT_TRUE(Near(s[i].p, {a[i].p.x * 2, a[i].p.y, a[i].p.z})) << b.what << " vertex " << i;
      // Stretched along x, normals lean away from x and stay of unit length where they had it.
      const V3 n{a[i].n.x / 2, a[i].n.y, a[i].n.z};
      // Normals take the inverse of the stretch and are then scaled back to length 1. (0.707,
      // 0.707, 0) becomes (0.354, 0.707, 0), of length 0.791, and ends as (0.447, 0.894, 0). A
      // zero normal is skipped, since it has no direction to compare.
      const double l = std::sqrt(Dot(n, n));
      if (l > 0) {
        EXPECT_TRUE(Near(s[i].n, {n.x / l, n.y / l, n.z / l})) << b.what << " vertex " << i << ": " << Show(s[i].n);
      }
    }
  }
  SetWorld(World(1, 1, 1, 0, 0, 0));
}

// Each model lit from one side, textured with a checker, seen from above and in front through camera
// 0: the texture shows the u and v runs, the shading the normals, the missing faces the culling.
TEST(tr3d_models_Draw, EachModelThroughTheThreeDState) {
  GameHarness h;
  ASSERT_TRUE(h.Start()) << h.Error();
  h.Step();
  auto num = [](double d) { return vm::Num(d); };
  // Two filled 4 by 4 squares on opposite corners of an 8 by 8 surface make the smallest checker
  // that repeats, so the repeat counts can be read off the pictures.
  const int32_t checker = vm::Call("surface_create", {num(8), num(8)}).Id();
  // Clears take effect only inside a frame, as in a draw event.
  ASSERT_TRUE(Frame_Begin());
  vm::Call("surface_set_target", {num(checker)});
  vm::Call("draw_clear", {num(0xF8F0E8)});
  vm::Call("draw_set_colour", {num(0x3070F0)});
  vm::Call("draw_rectangle", {num(0), num(0), num(3), num(3), num(0)});
  vm::Call("draw_rectangle", {num(4), num(4), num(7), num(7), num(0)});
  vm::Call("surface_reset_target");
  Frame_End(false);
  // One target serves all the models; it is cleared at the start of each picture, so nothing
  // carries over.
  const int32_t card = vm::Call("surface_create", {num(128), num(128)}).Id();

  const struct {
    const char* golden;
    int32_t script;
    // The ellipsoid has 11 values here, 12 with the model, so it is the one model drawn in its
    // colour form; the others stay plain.
    std::vector<double> args;
    double turn;  // degrees about z of the world matrix while the model is built
  } cases[] = {
      // Floor and wall wound to face the camera (the other way round they are culled).
      {"tr3d_model_floor", script::tr3d_model_floor, {-8, 8, -3, 8, -8, 0, 2, 2}, 0},
      {"tr3d_model_wall", script::tr3d_model_wall, {8, -4, -6, -8, 4, 6, 2, 2}, 0},
      {"tr3d_model_block", script::tr3d_model_block, {-5, -5, -5, 5, 5, 5, 1, 1}, 30},
      {"tr3d_model_cylinder", script::tr3d_model_cylinder, {-6, -6, -6, 6, 6, 6, 4, 2, 1, 12}, 0},
      {"tr3d_model_cone", script::tr3d_model_cone, {-7, -7, -6, 7, 7, 8, 4, 2, 1, 16}, 0},
      {"tr3d_model_ellipsoid", script::tr3d_model_ellipsoid, {-8, -6, -6, 8, 6, 6, 4, 2, 16, 0x80FF80, 1}, 0},
  };
  for (const auto& c : cases) {
    const int32_t m = NewModel();
    vm::Call("d3d_transform_set_identity");
    // The turn is in the world matrix only while the model is built, and is stored in its
    // vertices. The identity set after Build() keeps the draw from turning the model a second
    // time.
    vm::Call("d3d_transform_add_rotation_z", {num(c.turn)});
    Build(c.script, m, c.args);
    vm::Call("d3d_transform_set_identity");
    ASSERT_TRUE(Frame_Begin());
    vm::Call("surface_set_target", {num(card)});
    vm::Call("draw_clear", {num(0x402010)});
    h.Call(script::scr_cam3d_set_real, {0, 20, 26, 18, 0, 0, 0, 45});
    // The camera must be started after the target is set and cleared, and ended before the target
    // is reset, so that the model lands on the 128 by 128 card.
    h.Call(script::scr_cam3d_start, {0, 128, 128});
    vm::Call("d3d_set_lighting", {num(1)});
    vm::Call("d3d_light_define_ambient", {num(0x505050)});
    // The light travels towards -x, -y and -z, so faces turned to the positive axes are lit and
    // the others show only the ambient grey.
    vm::Call("d3d_light_define_direction", {num(1), num(-0.4), num(-0.7), num(-0.6), num(0xFFFFFF)});
    vm::Call("d3d_light_enable", {num(1), num(1)});
    vm::Call("draw_set_colour", {num(0xFFFFFF)});
    std::vector<RValue> args = {num(m), num(0), num(0), num(0)};
    args.push_back(vm::Call("surface_get_texture", {num(checker)}).Take());
    vm::Call("d3d_model_draw", std::move(args));
    // The light stays on until it is switched off, so it is ended here, before the camera and the
    // next model.
    vm::Call("d3d_light_enable", {num(1), num(0)});
    h.Call(script::scr_cam3d_end, {128, 128});
    vm::Call("surface_reset_target");
    Frame_End(false);

    // Read only after the target is reset and the frame has ended, when drawing to the card is
    // finished.
    uint32_t* read = Graphics_Texture_ReadPixels(Texture_GetDeviceTexture(Surface_GetTexture(card)), 0, 0, 128, 128);
    ASSERT_NE(read, nullptr);
    GoldenImage image;
    image.width = image.height = 128;
    // Copies the 16384 pixels, so the buffer, which is the caller's to release, can be freed
    // before the comparison.
    image.pixels.assign(read, read + 128 * 128);
    Memory_Free(read);
    // An empty string means a match. EXPECT lets the loop go on, so one run reports each model
    // whose picture differs.
    EXPECT_EQ(Golden_Compare(c.golden, image), "");
    vm::Call("d3d_model_destroy", {num(m)});
  }
  vm::Call("surface_free", {num(card)});
  vm::Call("surface_free", {num(checker)});
}

}  // namespace
