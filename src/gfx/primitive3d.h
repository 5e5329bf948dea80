// The immediate 3-D primitive builder and the ready-made shapes. Vertices collect in one fixed
// buffer of 1000 and go to the batcher as one primitive with the builder's texture, or, while a
// model is being recorded, into that recording. A full buffer is submitted on the next vertex and
// what a connected primitive needs to go on is kept.
#pragma once
#include <cstdint>

#include "gfx/vertex.h"

struct GraphicsRecording;
struct TextureRegion;

constexpr int32_t kPrim3DMaxVertices = 1000;

struct PrimitiveBuilder3D {
  int32_t kind = 0;
  int32_t count = 0;
  int32_t texture = -1;  // texture id, -1 for none
  const TextureRegion* region = nullptr;
  float pageWidth = 1.0f, pageHeight = 1.0f;
  int32_t limit = 0;
  GraphicsRecording* recording = nullptr;  // set and cleared only by the model draw
  NormalTexturedVertex buffer[kPrim3DMaxVertices];
};
extern PrimitiveBuilder3D g_Prim3D;

// Vertices a submission of the kind may hold: kinds outside 0..6 take 0, so every vertex submits the
// one before it and nothing is ever written past the buffer.
int32_t Graphics_Prim_Limit(int32_t kind);

// A texture value as scripts give it: -1 none, a texture-region handle, else an existing texture id.
// Anything else reports "Illegal texture supplied." and answers false (drawn without a texture).
struct TextureChoice {
  int32_t texture = -1;
  const TextureRegion* region = nullptr;
};
bool Texture3D_Resolve(int64_t value, TextureChoice* out);

void Graphics_Prim_Begin(int32_t kind, int64_t texture);
void Graphics_Prim_Vertex(float x, float y, float z);
void Graphics_Prim_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void Graphics_Prim_VertexTexture(float x, float y, float z, float u, float v);
void Graphics_Prim_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void Graphics_Prim_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void Graphics_Prim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void Graphics_Prim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Graphics_Prim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       int32_t colour, float alpha);
// Submits without resetting: a second end submits the same vertices again.
void Graphics_Prim_End();
void Graphics_Prim_FlushFull();

// The device colour of a vertex built without one (the draw colour, bit 0 clear) and with one (bit 16
// set, so it never equals a draw colour whose red byte is even).
uint32_t Graphics_Prim_DrawColour();
uint32_t Graphics_Prim_OwnColour(int32_t colour, float alpha);

void Graphics_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void Graphics_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void Graphics_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void Graphics_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
void Graphics_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
void Graphics_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);

// d3d_primitive_*, d3d_vertex_* and d3d_draw_* rows (primitive3d_builtins.cpp).
void Prim3D_AddRows();
