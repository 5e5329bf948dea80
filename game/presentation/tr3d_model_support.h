// What the model builders share: transformed points and normals as plain triples, and the one
// vertex call that picks the plain or the colour form.
#pragma once
#include "game_link.h"

namespace tr3d_model {

using gapi::Value;

struct Vec3 {
  double x = 0, y = 0, z = 0;
  Vec3 operator-() const { return {-x, -y, -z}; }
};

inline Vec3 Triple(const Value& array) {
  return {bi::array_get(array, 0).Real(), bi::array_get(array, 1).Real(), bi::array_get(array, 2).Real()};
}
inline Vec3 Point(double x, double y, double z) { return Triple(sc::tr3d_transform_point(x, y, z)); }
inline Vec3 Normal(double x, double y, double z) { return Triple(sc::tr3d_transform_normal(x, y, z, 1)); }

// The colour form only when the call passed exactly the builder's full argument count.
struct Emitter {
  Value model;
  bool coloured = false;
  Value colour, alpha;

  Emitter(const game::Script& s, int32_t fullCount) : model(s.arg(0)) {
    if (s.argc() == fullCount) {
      coloured = true;
      colour = s.arg(fullCount - 2);
      alpha = s.arg(fullCount - 1);
    }
  }
  void Vertex(const Vec3& p, const Vec3& n, double u, double v) const {
    if (coloured) {
      bi::d3d_model_vertex_normal_texture_color(model, p.x, p.y, p.z, n.x, n.y, n.z, u, v, colour, alpha);
    } else {
      bi::d3d_model_vertex_normal_texture(model, p.x, p.y, p.z, n.x, n.y, n.z, u, v);
    }
  }
};

// Below 3 becomes 3, above 100 becomes 100; a fraction stays.
inline double StepRule(double steps) {
  if (steps - 3 < -1e-10) return 3;
  if (steps - 100 > 1e-10) return 100;
  return steps;
}

}  // namespace tr3d_model
