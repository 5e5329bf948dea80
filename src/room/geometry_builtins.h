// Point and rectangle tests against rectangles, triangles and circles. Arguments are read as
// single-precision floats and every product and sum is rounded to float.
#pragma once
#include <cstdint>

// Barycentric: points on the edges from the first vertex are inside, on the edge between the second
// and third vertex outside. 1 or 0.
int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);

// The geometry builtins of the Game group.
void GeometryTests_RegisterFunctions();
