// The immediate 3-D primitive builtins and the six shapes, for games without room layers.
#include "gfx/primitive3d.h"
#include "runtime/builtin_kit.h"

namespace {

// Passes -1, the value Texture3D_Resolve takes as no texture without reporting an error.
RZL_BUILTIN(F_D3DPrimitiveBegin) { Graphics_Prim_Begin(Arg_GetInt32(args, 0), -1); }
// The texture is fetched as pointer or integer because a script may give a region handle as well
// as a texture id; Texture3D_Resolve sorts them out and checks them.
RZL_BUILTIN(F_D3DPrimitiveBeginTexture) { Graphics_Prim_Begin(Arg_GetInt32(args, 0), Arg_GetPtrOrInt(args, 1)); }
// The vertices stay in the builder until the next begin, so the script must begin again before it
// builds another primitive.
RZL_BUILTIN(F_D3DPrimitiveEnd) { Graphics_Prim_End(); }

// Takes the current draw colour at the moment of this call, so a script can change colour between
// vertices.
RZL_BUILTIN(F_D3DVertex) { Graphics_Prim_Vertex(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)); }
// Colour and alpha always come last, here at 3 and 4, after the position and any normal or
// coordinates.
RZL_BUILTIN(F_D3DVertexColour) {
  Graphics_Prim_VertexColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetInt32(args, 3),
                       Arg_GetFloat(args, 4));
}
// The coordinates are relative to the texture chosen at begin; for a region, 0 to 1 spans the
// region rather than its page.
RZL_BUILTIN(F_D3DVertexTexture) {
  Graphics_Prim_VertexTexture(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        Arg_GetFloat(args, 4));
}
RZL_BUILTIN(F_D3DVertexTextureColour) {
  Graphics_Prim_VertexTextureColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                              Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetInt32(args, 5),
                              Arg_GetFloat(args, 6));
}
// The normal is passed on as given and is not scaled to unit length here or in the builder.
RZL_BUILTIN(F_D3DVertexNormal) {
  Graphics_Prim_VertexNormal(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                       Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}
RZL_BUILTIN(F_D3DVertexNormalColour) {
  Graphics_Prim_VertexNormalColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                             Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                             Arg_GetInt32(args, 6), Arg_GetFloat(args, 7));
}
RZL_BUILTIN(F_D3DVertexNormalTexture) {
  Graphics_Prim_VertexNormalTexture(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                              Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                              Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
}
// The longest form fixes the order the shorter ones follow: position, normal, coordinates, colour,
// alpha.
RZL_BUILTIN(F_D3DVertexNormalTextureColour) {
  Graphics_Prim_VertexNormalTextureColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                    Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                    Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetInt32(args, 8),
                                    Arg_GetFloat(args, 9));
}

// All six shapes share the first nine arguments: two opposite corners, the texture at 6, then the
// horizontal and vertical repeats. Shapes begin and end their own primitive, so a script must not
// call them between its own begin and end.
RZL_BUILTIN(F_D3DDrawBlock) {
  Graphics_Draw_Block(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetPtrOrInt(args, 6), Arg_GetFloat(args, 7),
                Arg_GetFloat(args, 8));
}
// The closed flag at 9 decides whether the caps are drawn. The step count at 10 may be any
// integer, since MakeRim holds it to 3 through 128.
RZL_BUILTIN(F_D3DDrawCylinder) {
  Graphics_Draw_Cylinder(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                   Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetPtrOrInt(args, 6), Arg_GetFloat(args, 7),
                   Arg_GetFloat(args, 8), Arg_GetBool(args, 9), Arg_GetInt32(args, 10));
}
// Same arguments as the cylinder, but closed adds only the base, as the other end is a point.
RZL_BUILTIN(F_D3DDrawCone) {
  Graphics_Draw_Cone(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
               Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetPtrOrInt(args, 6), Arg_GetFloat(args, 7),
               Arg_GetFloat(args, 8), Arg_GetBool(args, 9), Arg_GetInt32(args, 10));
}
// There is no closed flag, so the step count moves up to 9.
RZL_BUILTIN(F_D3DDrawEllipsoid) {
  Graphics_Draw_Ellipsoid(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                    Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetPtrOrInt(args, 6), Arg_GetFloat(args, 7),
                    Arg_GetFloat(args, 8), Arg_GetInt32(args, 9));
}
// The corners give the wall's two ends in x and y and its two heights in z.
RZL_BUILTIN(F_D3DDrawWall) {
  Graphics_Draw_Wall(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
               Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetPtrOrInt(args, 6), Arg_GetFloat(args, 7),
               Arg_GetFloat(args, 8));
}
// Here z1 and z2 are the heights of the x1 and x2 edges, so unequal values make a ramp.
RZL_BUILTIN(F_D3DDrawFloor) {
  Graphics_Draw_Floor(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetPtrOrInt(args, 6), Arg_GetFloat(args, 7),
                Arg_GetFloat(args, 8));
}

// The number after each handler is its argument count and must be one more than the highest index
// the handler reads: the cylinder reads up to 10 and is listed with 11. Both spellings of colour
// point to the same handler, so a change to one reaches both.
constexpr BuiltinRow kRows[] = {
    {"d3d_primitive_begin", F_D3DPrimitiveBegin, 1, 1},
    {"d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2, 1},
    {"d3d_primitive_end", F_D3DPrimitiveEnd, 0, 1},
    {"d3d_vertex", F_D3DVertex, 3, 1},
    {"d3d_vertex_color", F_D3DVertexColour, 5, 1},
    {"d3d_vertex_colour", F_D3DVertexColour, 5, 1},
    {"d3d_vertex_texture", F_D3DVertexTexture, 5, 1},
    {"d3d_vertex_texture_color", F_D3DVertexTextureColour, 7, 1},
    {"d3d_vertex_texture_colour", F_D3DVertexTextureColour, 7, 1},
    {"d3d_vertex_normal", F_D3DVertexNormal, 6, 1},
    {"d3d_vertex_normal_color", F_D3DVertexNormalColour, 8, 1},
    {"d3d_vertex_normal_colour", F_D3DVertexNormalColour, 8, 1},
    {"d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8, 1},
    {"d3d_vertex_normal_texture_color", F_D3DVertexNormalTextureColour, 10, 1},
    {"d3d_vertex_normal_texture_colour", F_D3DVertexNormalTextureColour, 10, 1},
    {"d3d_draw_block", F_D3DDrawBlock, 9, 1},
    {"d3d_draw_cylinder", F_D3DDrawCylinder, 11, 1},
    {"d3d_draw_cone", F_D3DDrawCone, 11, 1},
    {"d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10, 1},
    {"d3d_draw_wall", F_D3DDrawWall, 9, 1},
    {"d3d_draw_floor", F_D3DDrawFloor, 9, 1},
};

}  // namespace

// The handlers and the table are local to this unit; this call is what makes them reachable by
// name.
void Prim3D_AddRows() { Builtin_AddRows(kRows); }
