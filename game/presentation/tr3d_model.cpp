// Model builders for flat pieces: the floor and wall quads and the block. Each takes the world matrix
// of the moment into its vertices, so a model built under a transform keeps it.
#include "game_link.h"
#include "game/presentation/tr3d_model_support.h"

using gapi::Value;
using tr3d_model::Emitter;
using tr3d_model::Normal;
using tr3d_model::Point;
using tr3d_model::Vec3;

namespace {

struct Corner {
  Vec3 p;
  double u, v;
};

// Two triangles P1 P3 P2 and P1 P4 P3 with one normal; both start at P1.
void Quad(const Emitter& e, const Vec3& n, const Corner (&c)[4]) {
  bi::d3d_model_primitive_begin(e.model, 4);
  for (int32_t i : {0, 2, 1, 0, 3, 2}) e.Vertex(c[i].p, n, c[i].u, c[i].v);
  bi::d3d_model_primitive_end(e.model);
}

struct Box {
  double x1, y1, z1, x2, y2, z2, h, v;
};

// A call short of the nine required arguments adds nothing.
bool ReadBox(const game::Script& s, Box* b) {
  if (s.argc() < 9) return false;
  double a[8];
  for (int32_t i = 0; i < 8; ++i) a[i] = s.arg(i + 1).Real();
  *b = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
  return true;
}

}  // namespace

// Slopes along x: z1 along the edge at x1, z2 along the edge at x2.
GAME_SCRIPT(tr3d_model_floor) {
  Box b;
  if (!ReadBox(s, &b)) return;
  sc::tr3d_matrix_update();
  const Emitter e(s, 11);
  const Vec3 n = Normal(b.z1 - b.z2, 0, b.x2 - b.x1);
  const Corner c[4] = {{Point(b.x1, b.y1, b.z1), 0, 0},
                       {Point(b.x2, b.y1, b.z2), b.h, 0},
                       {Point(b.x2, b.y2, b.z2), b.h, b.v},
                       {Point(b.x1, b.y2, b.z1), 0, b.v}};
  Quad(e, n, c);
}

// Upright on the base line from (x1, y1) to (x2, y2), from z1 up to z2; the normal is the line
// turned a quarter.
GAME_SCRIPT(tr3d_model_wall) {
  Box b;
  if (!ReadBox(s, &b)) return;
  sc::tr3d_matrix_update();
  const Emitter e(s, 11);
  const Vec3 n = Normal(b.y2 - b.y1, b.x1 - b.x2, 0);
  const Corner c[4] = {{Point(b.x1, b.y1, b.z2), 0, b.v},
                       {Point(b.x2, b.y2, b.z2), b.h, b.v},
                       {Point(b.x2, b.y2, b.z1), b.h, 0},
                       {Point(b.x1, b.y1, b.z1), 0, 0}};
  Quad(e, n, c);
}

// Six faces of two triangles, each face with the whole texture; the sides run one period each
// around the box. Bounds are not sorted.
GAME_SCRIPT(tr3d_model_block) {
  Box b;
  if (!ReadBox(s, &b)) return;
  sc::tr3d_matrix_update();
  const Emitter e(s, 11);
  const Vec3 pz = Normal(0, 0, 1), py = Normal(0, 1, 0), px = Normal(1, 0, 0);
  // Corners (x1 y1), (x2 y1), (x2 y2), (x1 y2), first at z1, then at z2; the faces name them by index.
  const Vec3 k[8] = {Point(b.x1, b.y1, b.z1), Point(b.x2, b.y1, b.z1), Point(b.x2, b.y2, b.z1),
                     Point(b.x1, b.y2, b.z1), Point(b.x1, b.y1, b.z2), Point(b.x2, b.y1, b.z2),
                     Point(b.x2, b.y2, b.z2), Point(b.x1, b.y2, b.z2)};
  const double H = b.h, V = b.v;
  struct FaceVertex {
    int32_t corner;
    bool farU, farV;
  };
  struct Face {
    Vec3 normal;
    FaceVertex v[6];
  };
  const Face faces[6] = {
      {pz, {{4, false, false}, {5, true, false}, {6, true, true}, {4, false, false}, {6, true, true}, {7, false, true}}},
      {-pz, {{0, false, false}, {2, true, true}, {1, true, false}, {0, false, false}, {3, false, true}, {2, true, true}}},
      {py, {{7, false, true}, {6, true, true}, {2, true, false}, {7, false, true}, {2, true, false}, {3, false, false}}},
      {px, {{6, false, true}, {5, true, true}, {1, true, false}, {6, false, true}, {1, true, false}, {2, false, false}}},
      {-py, {{5, false, true}, {4, true, true}, {0, true, false}, {5, false, true}, {0, true, false}, {1, false, false}}},
      {-px, {{4, false, true}, {7, true, true}, {3, true, false}, {4, false, true}, {3, true, false}, {0, false, false}}},
  };
  bi::d3d_model_primitive_begin(e.model, 4);
  for (const Face& f : faces) {
    for (const FaceVertex& fv : f.v) e.Vertex(k[fv.corner], f.normal, fv.farU ? H : 0, fv.farV ? V : 0);
  }
  bi::d3d_model_primitive_end(e.model);
}
