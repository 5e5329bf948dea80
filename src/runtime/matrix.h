// 4 x 4 float32 matrix arithmetic: row vectors (v' = v x M), translation in row 3, left-handed,
// depth 0..1 after projection. Row-major storage, which is also GL's column-major memory, so
// matrices reach GL untransposed.
#pragma once
#include <cstdint>

struct Matrix {
  float m[16];  // m[row * 4 + column]
  float& at(int32_t row, int32_t column) { return m[row * 4 + column]; }
  float at(int32_t row, int32_t column) const { return m[row * 4 + column]; }
};

struct Vec3 {
  float x, y, z;
};

// Degrees to radians: the double nearest the float32 pi / 180; the product is narrowed to float.
constexpr double kMatrixDegToRad = 0.01745329238474369;
float Matrix_DegToRad(double degrees);

Vec3 Vec3_Normalise(Vec3 v);
void Vec3_NormaliseInPlace(Vec3* v);

void Matrix_Identity(Matrix* out);
// out = a x b; out must be neither a nor b.
void Matrix_Multiply(Matrix* out, const Matrix& a, const Matrix& b);
// Inverts in place by cofactors; a zero determinant leaves the matrix and answers false.
bool Matrix_Inverse(Matrix* m);
void Matrix_BuildRotationX(Matrix* out, double degrees);
void Matrix_BuildRotationY(Matrix* out, double degrees);
void Matrix_BuildRotationZ(Matrix* out, double degrees);
// Normalises *axis in place first; turns the opposite way to the X, Y and Z builders.
void Matrix_BuildRotationAxis(Matrix* out, Vec3* axis, double degrees);
void Matrix_BuildLookAt(Matrix* out, Vec3 eye, Vec3 target, Vec3 up);
void Matrix_BuildPerspectiveFov(Matrix* out, float fov, float aspect, float znear, float zfar);
void Matrix_BuildPerspective(Matrix* out, float width, float height, float znear, float zfar);
void Matrix_BuildOrtho(Matrix* out, float width, float height, float znear, float zfar);
// Angles in radians.
void Matrix_BuildTransform(Matrix* out, float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                           float sz);
// The point as a row vector with translation, no division by w.
Vec3 Matrix_TransformPoint(const Matrix& m, Vec3 p);

// The six clip planes of the last frustum_build: a, b, c, d each, normalised.
struct FrustumPlanes {
  float plane[6][4];
};
extern FrustumPlanes g_FrustumPlanes;
void Frustum_Reset();
void Frustum_ExtractPlanes(const Matrix& m);
bool Frustum_TestSphere(float x, float y, float z, float radius);
