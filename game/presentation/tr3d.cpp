// The model transform state the model builders share: the world matrix as last taken, with the
// inverse of its linear block for normals, refreshed only when the world matrix has moved.
#include "game_link.h"

using gapi::Value;

namespace {

Value Identity(int32_t size) {
  Value m = bi::array_create({size * size});
  for (int32_t i = 0; i < size * size; ++i) bi::array_set(m, i, i % (size + 1) == 0 ? 1 : 0);
  return m;
}

double At(const Value& array, int32_t i) { return bi::array_get(array, i).Real(); }

bool Equal(double a, double b) { return Value(a) == Value(b); }

}  // namespace

GAME_SCRIPT(tr3d_init) {
  global.__transformed_model_matrix = Identity(4);
  global.__transformed_model_normal_matrix = Identity(3);
}

GAME_SCRIPT(tr3d_matrix_update) {
  const Value m = bi::matrix_get(2);
  const Value stored = global.__transformed_model_matrix;
  // Values 3, 7, 11 and 15 never reach a vertex, so a change there is no change.
  static constexpr int32_t kCompared[12] = {12, 13, 14, 0, 1, 2, 4, 5, 6, 8, 9, 10};
  bool same = true;
  for (int32_t i : kCompared) {
    if (!Equal(At(m, i), At(stored, i))) {
      same = false;
      break;
    }
  }
  if (same) return;

  double v[16];
  for (int32_t i = 0; i < 16; ++i) v[i] = At(m, i);
  const double d = v[0] * (v[5] * v[10] - v[6] * v[9]) - v[4] * (v[1] * v[10] - v[2] * v[9]) +
                   v[8] * (v[1] * v[6] - v[2] * v[5]);
  Value normal;
  if (Equal(d, 0)) {
    // A flattened block has no inverse: normals then pass through unchanged.
    normal = Identity(3);
  } else {
    double n[9];
    n[0] = (v[5] * v[10] - v[6] * v[9]) / d;
    n[3] = -(v[4] * v[10] - v[6] * v[8]) / d;
    n[6] = (v[4] * v[9] - v[5] * v[8]) / d;
    n[1] = -(v[1] * v[10] - v[2] * v[9]) / d;
    n[4] = (v[0] * v[10] - v[2] * v[8]) / d;
    n[7] = -(v[0] * v[9] - v[1] * v[8]) / d;
    n[2] = (v[1] * v[6] - v[2] * v[5]) / d;
    n[5] = -(v[0] * v[6] - v[2] * v[4]) / d;
    n[8] = (v[0] * v[5] - v[1] * v[4]) / d;
    normal = bi::array_create({9});
    for (int32_t i = 0; i < 9; ++i) bi::array_set(normal, i, n[i]);
  }
  global.__transformed_model_matrix = m;
  global.__transformed_model_normal_matrix = normal;
}

GAME_SCRIPT(tr3d_transform_point) {
  const double x = s.arg(0).Real(), y = s.arg(1).Real(), z = s.arg(2).Real();
  const Value m = global.__transformed_model_matrix;
  Value out = bi::array_create({3});
  bi::array_set(out, 0, x * At(m, 0) + y * At(m, 4) + z * At(m, 8) + At(m, 12));
  bi::array_set(out, 1, x * At(m, 1) + y * At(m, 5) + z * At(m, 9) + At(m, 13));
  bi::array_set(out, 2, x * At(m, 2) + y * At(m, 6) + z * At(m, 10) + At(m, 14));
  s.ret(out);
}

GAME_SCRIPT(tr3d_transform_normal) {
  const double x = s.arg(0).Real(), y = s.arg(1).Real(), z = s.arg(2).Real();
  const Value n = global.__transformed_model_normal_matrix;
  double t[3] = {x * At(n, 0) + y * At(n, 1) + z * At(n, 2), x * At(n, 3) + y * At(n, 4) + z * At(n, 5),
                 x * At(n, 6) + y * At(n, 7) + z * At(n, 8)};
  const double l = bi::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]).Real();
  Value out = bi::array_create({3});
  if (Equal(l, 0)) {
    for (int32_t i = 0; i < 3; ++i) bi::array_set(out, i, 0);
    s.ret(out);
    return;
  }
  for (double& c : t) c /= l;
  // Without the unit flag the normal keeps the length it came with.
  if (!s.arg(3).True()) {
    const double length = bi::sqrt(x * x + y * y + z * z).Real();
    for (double& c : t) c *= length;
  }
  for (int32_t i = 0; i < 3; ++i) bi::array_set(out, i, t[i]);
  s.ret(out);
}
