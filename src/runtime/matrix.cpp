/*
 * Builds, multiplies and inverts 4x4 float matrices, and tests spheres against the planes of a
 * view volume. Points are row vectors multiplied from the left, so translation sits in row 3 and
 * the left factor of a product acts first. The builders overwrite the whole of out, which may hold
 * anything beforehand. Angles are degrees in the rotation builders but radians in the
 * field-of-view and transform builders. The sphere test reads the global planes, so they must be
 * extracted again whenever the matrix changes.
 */
#include "runtime/matrix.h"

#include <cmath>
#include <cstring>

// The same start values that Frustum_Reset writes; change both together.
FrustumPlanes g_FrustumPlanes = {{{-99999.0f, -99999.0f, -99999.0f, 0.0f},
                                  {-99999.0f, -99999.0f, -99999.0f, 0.0f},
                                  {-99999.0f, -99999.0f, -99999.0f, 0.0f},
                                  {-99999.0f, -99999.0f, -99999.0f, 0.0f},
                                  {-99999.0f, -99999.0f, -99999.0f, 0.0f},
                                  {-99999.0f, -99999.0f, -99999.0f, 0.0f}}};

float Matrix_DegToRad(double degrees) { return static_cast<float>(degrees * kMatrixDegToRad); }

// Scales by the reciprocal of the length: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The
// vector must not be zero, since 0 times an infinite reciprocal gives NaN.
Vec3 Vec3_Normalise(Vec3 v) {
  const float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Vec3{v.x * k, v.y * k, v.z * k};
}

void Vec3_NormaliseInPlace(Vec3* v) { *v = Vec3_Normalise(*v); }

namespace {
Vec3 Sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void Zero(Matrix* out) { std::memset(out->m, 0, sizeof out->m); }
}  // namespace

void Matrix_Identity(Matrix* out) {
  Zero(out);
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

// Each cell is row r of a times column c of b. Cells are written while a and b are still being
// read, so out must be a different matrix from both.
void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b) {
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      out->at(r, c) = a.at(r, 0) * b.at(0, c) + a.at(r, 1) * b.at(1, c) + a.at(r, 2) * b.at(2, c) +
                      a.at(r, 3) * b.at(3, c);
    }
  }
}

// Inverts in place by cofactors: inv receives the transposed cofactors, which are then divided by
// the determinant. For a diagonal of 2, 4, 5, 1 the determinant is 40 and inv[0] is 4 * 5 * 1 =
// 20, giving 0.5. The result is false, with the matrix untouched, when the determinant is exactly
// 0.
bool Matrix_Inverse(Matrix* matrix) {
  const float* m = matrix->m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Row 0 of the source times column 0 of inv expands the determinant without computing further
  // cofactors.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  const float k = 1.0f / det;
  for (int32_t i = 0; i < 16; ++i) matrix->m[i] = inv[i] * k;
  return true;
}

void Matrix_BuildRotationX(Matrix* out, double degrees) {
  const float a = Matrix_DegToRad(degrees);
  const float c = std::cos(a), s = std::sin(a);
  Zero(out);
  out->at(0, 0) = 1.0f;
  out->at(1, 1) = c;
  out->at(1, 2) = -s;
  out->at(2, 1) = s;
  out->at(2, 2) = c;
  out->at(3, 3) = 1.0f;
}

void Matrix_BuildRotationY(Matrix* out, double degrees) {
  const float a = Matrix_DegToRad(degrees);
  const float c = std::cos(a), s = std::sin(a);
  Zero(out);
  out->at(0, 0) = c;
  out->at(0, 2) = s;
  out->at(1, 1) = 1.0f;
  out->at(2, 0) = -s;
  out->at(2, 2) = c;
  out->at(3, 3) = 1.0f;
}

// With row vectors these signs take (1, 0, 0) to (0, -1, 0) at 90 degrees.
void Matrix_BuildRotationZ(Matrix* out, double degrees) {
  const float a = Matrix_DegToRad(degrees);
  const float c = std::cos(a), s = std::sin(a);
  Zero(out);
  out->at(0, 0) = c;
  out->at(0, 1) = -s;
  out->at(1, 0) = s;
  out->at(1, 1) = c;
  out->at(2, 2) = 1.0f;
  out->at(3, 3) = 1.0f;
}

// Rotation about any nonzero axis, which is normalised in the caller's own vector. The sine terms
// have the opposite sign to the three single-axis builders: about (0, 0, 1), 90 degrees takes (1,
// 0, 0) to (0, 1, 0). Swapping one builder for the other therefore needs a negated angle.
void Matrix_BuildRotationAxis(Matrix* out, Vec3* axis, double degrees) {
  Vec3_NormaliseInPlace(axis);
  const float a = Matrix_DegToRad(degrees);
  const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  const float x = axis->x, y = axis->y, z = axis->z;
  Zero(out);
  out->at(0, 0) = c + t * x * x;
  out->at(0, 1) = t * x * y + s * z;
  out->at(0, 2) = t * x * z - s * y;
  out->at(1, 0) = t * x * y - s * z;
  out->at(1, 1) = c + t * y * y;
  out->at(1, 2) = t * y * z + s * x;
  out->at(2, 0) = t * x * z + s * y;
  out->at(2, 1) = t * y * z - s * x;
  out->at(2, 2) = c + t * z * z;
  out->at(3, 3) = 1.0f;
}

// The view axes s, u and f go into the columns, and row 3 moves the eye to the origin, so the
// target lands on the positive z axis. With the eye at (0, 0, -10), the target at the origin and
// up (0, 1, 0), f is (0, 0, 1) and the target gets depth 10. Eye and target must differ and up
// must not be parallel to the view direction, or a zero vector is normalised.
void Matrix_BuildLookAt(Matrix* out, Vec3 eye, Vec3 target, Vec3 up) {
  const Vec3 f = Vec3_Normalise(Sub(target, eye));
  const Vec3 u0 = Vec3_Normalise(up);
  const Vec3 s = Vec3_Normalise(Cross(u0, f));
  const Vec3 u = Vec3_Normalise(Cross(f, s));
  Zero(out);
  out->at(0, 0) = s.x;
  out->at(0, 1) = u.x;
  out->at(0, 2) = f.x;
  out->at(1, 0) = s.y;
  out->at(1, 1) = u.y;
  out->at(1, 2) = f.y;
  out->at(2, 0) = s.z;
  out->at(2, 1) = u.z;
  out->at(2, 2) = f.z;
  out->at(3, 0) = -Dot(s, eye);
  out->at(3, 1) = -Dot(u, eye);
  out->at(3, 2) = -Dot(f, eye);
  out->at(3, 3) = 1.0f;
}

// fov is the full vertical angle in radians. Column 3 copies z into w, and after the division by w
// depth runs from 0 at znear to 1 at zfar. With znear 1 and zfar 101 the depth cells are 1.01 and
// -1.01, so z = 101 gives 101 / 101 = 1. Inputs that would divide by zero in these cells give the
// identity.
void Matrix_BuildPerspectiveFov(Matrix* out, float fov, float aspect, float znear, float zfar) {
  if (fov == 0.0f || aspect == 0.0f || znear == zfar) {
    Matrix_Identity(out);
    return;
  }
  const float y = 1.0f / std::tan(fov / 2.0f);
  Zero(out);
  out->at(0, 0) = y / aspect;
  out->at(1, 1) = y;
  out->at(2, 2) = zfar / (zfar - znear);
  out->at(2, 3) = 1.0f;
  out->at(3, 2) = -znear * zfar / (zfar - znear);
}

// width and height are the size of the view at the near plane: x = width / 2 at z = znear gives
// znear, and dividing by w = znear gives 1. Depth works as in the field-of-view form.
void Matrix_BuildPerspective(Matrix* out, float width, float height, float znear, float zfar) {
  if (width == 0.0f || height == 0.0f || znear == zfar) {
    Matrix_Identity(out);
    return;
  }
  Zero(out);
  out->at(0, 0) = 2.0f * znear / width;
  out->at(1, 1) = 2.0f * znear / height;
  out->at(2, 2) = zfar / (zfar - znear);
  out->at(2, 3) = 1.0f;
  out->at(3, 2) = -znear * zfar / (zfar - znear);
}

// No perspective: w stays 1 and depth is linear, (z - znear) / (zfar - znear). With znear 1 and
// zfar 5, z = 3 gives 0.75 - 0.25 = 0.5.
void Matrix_BuildOrtho(Matrix* out, float width, float height, float znear, float zfar) {
  if (width == 0.0f || height == 0.0f || znear == zfar) {
    Matrix_Identity(out);
    return;
  }
  Zero(out);
  out->at(0, 0) = 2.0f / width;
  out->at(1, 1) = 2.0f / height;
  out->at(2, 2) = 1.0f / (zfar - znear);
  out->at(3, 2) = znear / (znear - zfar);
  out->at(3, 3) = 1.0f;
}

// A point is turned about y, then x, then z, then scaled, then moved. Each scale multiplies a
// whole column, so it acts along the axes after the turn: with az at a quarter turn, (1, 0, 0)
// ends up on the y axis and is stretched by scaleY. The translation is not scaled.
void Matrix_BuildTransform(Matrix* out, float x, float y, float z, float ax, float ay, float az, float scaleX,
                           float scaleY, float scaleZ) {
  const float sx = std::sin(ax), cx = std::cos(ax);
  const float sy = std::sin(ay), cy = std::cos(ay);
  const float sz = std::sin(az), cz = std::cos(az);
  Zero(out);
  out->at(0, 0) = (cy * cz - sx * sy * sz) * scaleX;
  out->at(0, 1) = (cy * sz + sx * sy * cz) * scaleY;
  out->at(0, 2) = -cx * sy * scaleZ;
  out->at(1, 0) = -cx * sz * scaleX;
  out->at(1, 1) = cx * cz * scaleY;
  out->at(1, 2) = sx * scaleZ;
  out->at(2, 0) = (sy * cz + sx * cy * sz) * scaleX;
  out->at(2, 1) = (sy * sz - sx * cy * cz) * scaleY;
  out->at(2, 2) = cx * cy * scaleZ;
  out->at(3, 0) = x;
  out->at(3, 1) = y;
  out->at(3, 2) = z;
  out->at(3, 3) = 1.0f;
}

// Takes w as 1 and leaves out the resulting w, so there is no perspective division.
Vec3 Matrix_TransformPoint(const Matrix& m, Vec3 p) {
  return Vec3{p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0),
              p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1),
              p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2)};
}

void Frustum_Reset() {
  for (auto& p : g_FrustumPlanes.plane) {
    p[0] = p[1] = p[2] = -99999.0f;
    p[3] = 0.0f;
  }
}

// A column times a point gives one clip coordinate, so sums of columns express the clip limits as
// planes: w + x, w - x, w - y, w + y, z and w - z, each at least 0 inside. The planes lie in the
// space the matrix maps from, and spheres must be given in that space.
void Frustum_ExtractPlanes(const Matrix& m) {
  // Column i taken as (a, b, c, d).
  auto column = [&m](int32_t i, float sign, float* out) {
    for (int32_t r = 0; r < 4; ++r) out[r] += sign * m.at(r, i);
  };
  // column adds to its target, so the planes have to start at zero.
  float planes[6][4] = {};
  column(3, 1, planes[0]);
  column(0, 1, planes[0]);
  column(3, 1, planes[1]);
  column(0, -1, planes[1]);
  column(3, 1, planes[2]);
  column(1, -1, planes[2]);
  column(3, 1, planes[3]);
  column(1, 1, planes[3]);
  // Depth starts at 0 rather than -w, so the near plane is column 2 alone.
  column(2, 1, planes[4]);
  column(3, 1, planes[5]);
  column(2, -1, planes[5]);
  for (int32_t i = 0; i < 6; ++i) {
    float* p = planes[i];
    // Dividing all four terms by the normal's length makes the plane value a true distance,
    // comparable with a radius. An orthographic width of 640 gives (1/320, 0, 0, 1) for plane 0,
    // which becomes (1, 0, 0, 320).
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int32_t k = 0; k < 4; ++k) g_FrustumPlanes.plane[i][k] = p[k] / length;
  }
}

// False once the sphere lies wholly behind one plane. Against (1, 0, 0, 320), x = -330 is 10
// behind: radius 15 leaves 5 and passes, radius 5 leaves -5 and fails. A sphere outside near a
// corner can still pass, so true means possibly visible.
bool Frustum_TestSphere(float x, float y, float z, float radius) {
  for (const auto& p : g_FrustumPlanes.plane) {
    const float along = p[0] * x + p[1] * y + p[2] * z;
    const float e = (along + p[3]) + radius;
    if (e < 0.0f) return false;
  }
  return true;
}
