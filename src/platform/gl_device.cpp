#include "platform/gl_device.h"

#include "platform/gl_shader_text.h"

#include <SDL2/SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The default programs: the fixed pipeline the engine was written against (texture times vertex
// colour, alpha test, fog, eight lights, flat or smooth shading). Matrices arrive row-major for row
// vectors, which GLSL reads as the transpose: M * v. Each mix of the switched-on features is its own
// program, built on first use, so a draw runs only the work its states ask for: the texts below are
// specialised by the defines FLAT, LIGHTING, FOG_SOURCE (1 depth, 2 range), ALPHA_TEST, TEXTURED and
// FLIP_Y (drawing straight into the window, whose first row is at the bottom) and OVER_CLEAR (a
// quad blended over a waiting clear to black, worked out in the program with blending off).

const char* const kVertexShader = R"(#version 330 core
in vec3 in_Position;
in vec3 in_Normal;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 rz_Matrices[5];
uniform vec2 rz_PixelCentre;
uniform vec3 rz_LineEnds;
uniform vec4 rz_Ambient;
uniform bool rz_LightOn[8];
uniform int rz_LightType[8];
uniform vec4 rz_LightColour[8];
uniform vec3 rz_LightPosition[8];
uniform vec3 rz_LightDirection[8];
uniform vec4 rz_LightAttenuation[8];
SHADE out vec4 v_Colour;
#ifdef TEXTURED
out vec2 v_TextureCoord;
#endif
#if FOG_SOURCE != 0
out float v_FogDepth;
#endif
void main() {
  vec4 position = vec4(in_Position, 1.0);
  gl_Position = rz_Matrices[4] * position;
  // Pixel centres as the engine expects them: half a pixel up and left of GL's (less the tie shift).
  gl_Position.xy += rz_PixelCentre * gl_Position.w;
  // A line's end drawn again for its last pixel drops out where the line covered that pixel.
  if (rz_LineEnds.x != 0.0) {
    vec2 f = abs(fract((gl_Position.xy / gl_Position.w * 0.5 + 0.5) * rz_LineEnds.yz) - 0.5);
    if (f.x + f.y >= 0.5) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  }
  vec4 colour = in_Colour;
#ifdef LIGHTING
  {
    vec3 world = (rz_Matrices[2] * position).xyz;
    vec3 n = normalize(mat3(rz_Matrices[2]) * in_Normal);
    vec3 diffuse = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
      if (!rz_LightOn[i]) continue;
      if (rz_LightType[i] == 3) {
        diffuse += rz_LightColour[i].rgb * max(dot(n, normalize(-rz_LightDirection[i])), 0.0);
      } else {
        vec3 d = rz_LightPosition[i] - world;
        float dist = length(d);
        vec4 a = rz_LightAttenuation[i];
        if (dist > a.w || dist == 0.0) continue;
        float att = 1.0 / (a.x + a.y * dist + a.z * dist * dist);
        diffuse += rz_LightColour[i].rgb * max(dot(n, d / dist), 0.0) * att;
      }
    }
    colour = vec4(clamp(rz_Ambient.rgb + in_Colour.rgb * diffuse, 0.0, 1.0), in_Colour.a);
  }
#endif
  v_Colour = colour;
#ifdef TEXTURED
  v_TextureCoord = in_TextureCoord;
#endif
#if FOG_SOURCE == 1
  v_FogDepth = rz_Matrices[1][2][3] != 0.0 ? gl_Position.w : gl_Position.z / gl_Position.w;
#elif FOG_SOURCE == 2
  v_FogDepth = length((rz_Matrices[3] * position).xyz);
#endif
#ifdef FLIP_Y
  gl_Position.y = -gl_Position.y;
#endif
}
)";

const char* const kFragmentShader = R"(#version 330 core
uniform sampler2D rz_BaseTexture;
uniform int rz_AlphaFunc;
uniform float rz_AlphaRef;
uniform vec4 rz_FogColour;
uniform float rz_FogStart;
uniform float rz_FogEnd;
uniform float rz_ClearAlpha;
SHADE in vec4 v_Colour;
#ifdef TEXTURED
in vec2 v_TextureCoord;
#endif
#if FOG_SOURCE != 0
in float v_FogDepth;
#endif
out vec4 out_Colour;
bool Compare(int f, float a, float b) {
  if (f == 1) return false;
  if (f == 2) return a < b;
  if (f == 3) return a == b;
  if (f == 4) return a <= b;
  if (f == 5) return a > b;
  if (f == 6) return a != b;
  if (f == 7) return a >= b;
  return true;
}
void main() {
  vec4 c = v_Colour;
#ifdef TEXTURED
  c *= texture(rz_BaseTexture, v_TextureCoord);
#endif
#ifdef ALPHA_TEST
  if (!Compare(rz_AlphaFunc, floor(c.a * 255.0 + 0.5), rz_AlphaRef)) discard;
#endif
#if FOG_SOURCE != 0
  float f = clamp((rz_FogEnd - v_FogDepth) / (rz_FogEnd - rz_FogStart), 0.0, 1.0);
  c.rgb = mix(rz_FogColour.rgb, c.rgb, f);
#endif
#ifdef OVER_CLEAR
  // What source-alpha blending over black with alpha rz_ClearAlpha gives; each channel is a whole
  // number of 255ths times another, never halfway between two steps, so it rounds as the blender does.
  c = vec4(c.rgb * c.a, c.a * c.a + rz_ClearAlpha * (1.0 - c.a));
#endif
  out_Colour = c;
}
)";

enum Attribute : GLuint { kAttrPosition = 0, kAttrNormal = 1, kAttrColour = 2, kAttrTexture = 3 };

struct Program {
  GLuint id = 0;
  GLint matrices = -1, pixelCentre = -1, lighting = -1, ambient = -1;
  GLint lightOn = -1, lightType = -1, lightColour = -1, lightPosition = -1, lightDirection = -1,
        lightAttenuation = -1;
  GLint fogSource = -1, baseTexture = -1, textured = -1, alphaTest = -1, alphaFunc = -1, alphaRef = -1;
  GLint fog = -1, fogColour = -1, fogStart = -1, fogEnd = -1;
  GLint lineEnds = -1;
  GLint clearAlpha = -1;
};

void LookUpLocations(Program* p) {
  const GLuint id = p->id;
  p->matrices = glGetUniformLocation(id, "rz_Matrices");
  p->pixelCentre = glGetUniformLocation(id, "rz_PixelCentre");
  p->lighting = glGetUniformLocation(id, "rz_Lighting");
  p->ambient = glGetUniformLocation(id, "rz_Ambient");
  p->lightOn = glGetUniformLocation(id, "rz_LightOn");
  p->lightType = glGetUniformLocation(id, "rz_LightType");
  p->lightColour = glGetUniformLocation(id, "rz_LightColour");
  p->lightPosition = glGetUniformLocation(id, "rz_LightPosition");
  p->lightDirection = glGetUniformLocation(id, "rz_LightDirection");
  p->lightAttenuation = glGetUniformLocation(id, "rz_LightAttenuation");
  p->fogSource = glGetUniformLocation(id, "rz_FogSource");
  p->baseTexture = glGetUniformLocation(id, "rz_BaseTexture");
  p->textured = glGetUniformLocation(id, "rz_Textured");
  p->alphaTest = glGetUniformLocation(id, "rz_AlphaTest");
  p->alphaFunc = glGetUniformLocation(id, "rz_AlphaFunc");
  p->alphaRef = glGetUniformLocation(id, "rz_AlphaRef");
  p->fog = glGetUniformLocation(id, "rz_Fog");
  p->fogColour = glGetUniformLocation(id, "rz_FogColour");
  p->fogStart = glGetUniformLocation(id, "rz_FogStart");
  p->fogEnd = glGetUniformLocation(id, "rz_FogEnd");
  p->lineEnds = glGetUniformLocation(id, "rz_LineEnds");
  p->clearAlpha = glGetUniformLocation(id, "rz_ClearAlpha");
}

// The features a default program is built for.
enum Variant : uint32_t {
  kVariantFlat = 1,
  kVariantLighting = 2,
  kVariantFogDepth = 4,
  kVariantFogRange = 8,
  kVariantAlphaTest = 16,
  kVariantTextured = 32,
  kVariantFlipY = 64,
  kVariantOverClear = 128,
  kVariantCount = 256
};

GLuint CompileStage(GLenum kind, const char* text, uint32_t variant, std::string* error) {
  std::string source = text;
  const bool flat = (variant & kVariantFlat) != 0;
  for (size_t p; (p = source.find("SHADE ")) != std::string::npos;) source.replace(p, 6, flat ? "flat " : "");
  std::string defines = "#define FOG_SOURCE ";
  defines += (variant & kVariantFogDepth) != 0 ? "1\n" : (variant & kVariantFogRange) != 0 ? "2\n" : "0\n";
  if ((variant & kVariantLighting) != 0) defines += "#define LIGHTING\n";
  if ((variant & kVariantAlphaTest) != 0) defines += "#define ALPHA_TEST\n";
  if ((variant & kVariantTextured) != 0) defines += "#define TEXTURED\n";
  if ((variant & kVariantFlipY) != 0) defines += "#define FLIP_Y\n";
  if ((variant & kVariantOverClear) != 0) defines += "#define OVER_CLEAR\n";
  source.insert(source.find('\n') + 1, defines);
  const char* s = source.c_str();
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &s, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = std::string("default shader: ") + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool BuildProgram(uint32_t variant, Program* p, std::string* error) {
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, kVertexShader, variant, error);
  const GLuint fs = vs != 0 ? CompileStage(GL_FRAGMENT_SHADER, kFragmentShader, variant, error) : 0;
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    return false;
  }
  p->id = glCreateProgram();
  glAttachShader(p->id, vs);
  glAttachShader(p->id, fs);
  glBindAttribLocation(p->id, kAttrPosition, "in_Position");
  glBindAttribLocation(p->id, kAttrNormal, "in_Normal");
  glBindAttribLocation(p->id, kAttrColour, "in_Colour");
  glBindAttribLocation(p->id, kAttrTexture, "in_TextureCoord");
  glLinkProgram(p->id);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p->id, sizeof log, nullptr, log);
    *error = std::string("default shader link: ") + log;
    glDeleteProgram(p->id);
    p->id = 0;
    return false;
  }
  LookUpLocations(p);
  return true;
}

GLenum CompareFunc(uint32_t d) { return d >= 1 && d <= 8 ? static_cast<GLenum>(GL_NEVER + d - 1) : GL_ALWAYS; }

GLenum BlendFactor(uint32_t d) {
  switch (d) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum StencilOp(uint32_t d) {
  switch (d) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum PrimitiveMode(int32_t kind) {
  switch (kind) {
    case 2: return GL_LINES;
    case 3: return GL_LINE_STRIP;
    case 4: return GL_TRIANGLES;
    case 5: return GL_TRIANGLE_STRIP;
    case 6: return GL_TRIANGLE_FAN;
    default: return GL_POINTS;
  }
}

// Where one element of a vertex layout goes: its attribute location and how GL reads it.
struct AttributeSlot {
  GLuint location;
  GLint size;
  GLenum type;
  GLboolean normalised;
  size_t offset;
  bool colour;  // read from the colour base (the end points of flat-shaded lines take the first colour)
};
struct VertexLayout {
  std::vector<AttributeSlot> slots;
  bool live = false;
};
constexpr GLuint kAttributeLocations = 16;

// The attribute a script layout's element feeds, by usage and usage index: the default programs'
// four, further texture coordinates and colours, blend weights and indices, tangents and binormals
// (user shaders name them in_TextureCoord1..7, in_Colour1, in_BlendWeight, in_BlendIndices,
// in_Tangent, in_Binormal). -1: no attribute (point sizes, fog, depth and the like are dropped).
int32_t LocationOf(int32_t usage, int32_t index) {
  switch (usage) {
    case 1: return index == 0 ? 0 : -1;
    case 3: return index == 0 ? 1 : -1;
    case 2: return index == 0 ? 2 : index == 1 ? 11 : -1;
    case 4: return index == 0 ? 3 : index <= 7 ? 3 + index : -1;
    case 5: return index == 0 ? 12 : -1;
    case 6: return index == 0 ? 13 : -1;
    case 8: return index == 0 ? 14 : -1;
    case 9: return index == 0 ? 15 : -1;
    default: return -1;
  }
}

void BindAttributeNames(GLuint program) {
  glBindAttribLocation(program, 0, "in_Position");
  glBindAttribLocation(program, 1, "in_Normal");
  glBindAttribLocation(program, 2, "in_Colour");
  glBindAttribLocation(program, 3, "in_TextureCoord");
  char name[32];
  for (int32_t i = 1; i <= 7; ++i) {
    std::snprintf(name, sizeof name, "in_TextureCoord%d", i);
    glBindAttribLocation(program, static_cast<GLuint>(3 + i), name);
  }
  glBindAttribLocation(program, 11, "in_Colour1");
  glBindAttribLocation(program, 12, "in_BlendWeight");
  glBindAttribLocation(program, 13, "in_BlendIndices");
  glBindAttribLocation(program, 14, "in_Tangent");
  glBindAttribLocation(program, 15, "in_Binormal");
}

VertexLayout LayoutOf(const DeviceVertexElement* elements, int32_t count) {
  VertexLayout layout;
  layout.live = true;
  bool taken[kAttributeLocations] = {};
  for (int32_t i = 0; i < count; ++i) {
    const DeviceVertexElement& e = elements[i];
    const int32_t location = LocationOf(e.usage, e.usageIndex);
    if (location < 0 || taken[location] || e.offset < 0) continue;
    AttributeSlot slot{static_cast<GLuint>(location), 0, GL_FLOAT, GL_FALSE, static_cast<size_t>(e.offset), false};
    if (e.type >= 1 && e.type <= 4) {
      slot.size = e.type;
    } else if (e.type == 5) {
      slot = {slot.location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, slot.offset, true};
    } else if (e.type == 6) {
      slot = {slot.location, 4, GL_UNSIGNED_BYTE, GL_FALSE, slot.offset, false};
    } else {
      continue;  // a type of no size feeds nothing
    }
    taken[location] = true;
    layout.slots.push_back(slot);
  }
  return layout;
}

// The fixed formats as layouts: position, [normal,] colour, [texture coordinates].
// Six vertices of a triangle list with a colour at byte 12: two triangles of opaque white in one
// plane that share an edge and lie on either side of it, so that no pixel is drawn twice.
bool IsWhiteQuad(const uint8_t* v, int32_t stride) {
  float p[6][3];
  for (int32_t i = 0; i < 6; ++i) {
    uint32_t colour = 0;
    std::memcpy(p[i], v + i * stride, sizeof p[i]);
    std::memcpy(&colour, v + i * stride + 12, sizeof colour);
    if (colour != 0xFFFFFFFFu || p[i][2] != p[0][2]) return false;
  }
  auto same = [&](int32_t a, int32_t b) { return p[a][0] == p[b][0] && p[a][1] == p[b][1]; };
  int32_t shared[2], lone = -1, count = 0;
  for (int32_t i = 0; i < 3; ++i) {
    bool found = false;
    for (int32_t j = 3; j < 6; ++j) found = found || same(i, j);
    if (!found) lone = i;
    else if (count < 2) shared[count++] = i;
  }
  if (count != 2 || lone < 0) return false;
  int32_t other = -1;
  for (int32_t j = 3; j < 6; ++j) {
    if (!same(j, shared[0]) && !same(j, shared[1])) other = j;
  }
  if (other < 0) return false;
  const double ex = p[shared[1]][0] - p[shared[0]][0], ey = p[shared[1]][1] - p[shared[0]][1];
  auto side = [&](int32_t k) { return ex * (p[k][1] - p[shared[0]][1]) - ey * (p[k][0] - p[shared[0]][0]); };
  const double a = side(lone), b = side(other);
  return (a > 0 && b < 0) || (a < 0 && b > 0);
}

VertexLayout FixedLayout(uint32_t fvf) {
  const bool normals = fvf == kDevFvfNormalColourTexture;
  const bool uvs = fvf == kDevFvfColourTexture || normals;
  const size_t colourAt = normals ? 24 : 12;
  VertexLayout layout;
  layout.live = true;
  layout.slots.push_back({kAttrPosition, 3, GL_FLOAT, GL_FALSE, 0, false});
  if (normals) layout.slots.push_back({kAttrNormal, 3, GL_FLOAT, GL_FALSE, 12, false});
  layout.slots.push_back({kAttrColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, colourAt, true});
  if (uvs) layout.slots.push_back({kAttrTexture, 2, GL_FLOAT, GL_FALSE, colourAt + 4, false});
  return layout;
}

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void ColourOf(uint32_t argb, float* out) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
  out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

// ---------------------------------------------------------------------------------------------
// User shader programs. Uniforms are listed sorted by name; every non-sampler uniform owns
// rows x elements consecutive constant registers (a register is one row of a matrix), samplers
// own texture units: rz_BaseTexture unit 0, the others from 1 in list order.

struct UserUniform {
  DeviceUniformDesc desc;
  GLint location = -1;
  GLenum glType = 0;
  bool dirty = false;
};

struct UserProgram {
  GLuint id = 0;  // 0: a released slot
  Program builtin;  // where the default programs' uniforms are, for those the texts use
  std::vector<UserUniform> uniforms;
  std::vector<uint32_t> words;  // 4 per register
  std::vector<uint8_t> isInt;   // per register: last written as integers
};

struct UniformShape {
  GLenum glType;
  uint32_t type, uniformClass, columns, rows;
};

constexpr UniformShape kShapes[] = {
    {GL_FLOAT, kDevUniformFloat, kDevUniformScalar, 1, 1},
    {GL_FLOAT_VEC2, kDevUniformFloat, kDevUniformVector, 2, 1},
    {GL_FLOAT_VEC3, kDevUniformFloat, kDevUniformVector, 3, 1},
    {GL_FLOAT_VEC4, kDevUniformFloat, kDevUniformVector, 4, 1},
    {GL_INT, kDevUniformInt, kDevUniformScalar, 1, 1},
    {GL_INT_VEC2, kDevUniformInt, kDevUniformVector, 2, 1},
    {GL_INT_VEC3, kDevUniformInt, kDevUniformVector, 3, 1},
    {GL_INT_VEC4, kDevUniformInt, kDevUniformVector, 4, 1},
    {GL_BOOL, kDevUniformBool, kDevUniformScalar, 1, 1},
    {GL_BOOL_VEC2, kDevUniformBool, kDevUniformVector, 2, 1},
    {GL_BOOL_VEC3, kDevUniformBool, kDevUniformVector, 3, 1},
    {GL_BOOL_VEC4, kDevUniformBool, kDevUniformVector, 4, 1},
    // GLSL matCxR: C columns, R rows; a register holds a row of C values.
    {GL_FLOAT_MAT2, kDevUniformFloat, kDevUniformMatrixRows, 2, 2},
    {GL_FLOAT_MAT3, kDevUniformFloat, kDevUniformMatrixRows, 3, 3},
    {GL_FLOAT_MAT4, kDevUniformFloat, kDevUniformMatrixRows, 4, 4},
    {GL_FLOAT_MAT2x3, kDevUniformFloat, kDevUniformMatrixRows, 2, 3},
    {GL_FLOAT_MAT2x4, kDevUniformFloat, kDevUniformMatrixRows, 2, 4},
    {GL_FLOAT_MAT3x2, kDevUniformFloat, kDevUniformMatrixRows, 3, 2},
    {GL_FLOAT_MAT3x4, kDevUniformFloat, kDevUniformMatrixRows, 3, 4},
    {GL_FLOAT_MAT4x2, kDevUniformFloat, kDevUniformMatrixRows, 4, 2},
    {GL_FLOAT_MAT4x3, kDevUniformFloat, kDevUniformMatrixRows, 4, 3},
    {GL_SAMPLER_2D, kDevUniformSampler, kDevUniformObject, 1, 1},
    {GL_SAMPLER_CUBE, kDevUniformSampler, kDevUniformObject, 1, 1},
    {GL_SAMPLER_3D, kDevUniformSampler, kDevUniformObject, 1, 1},
    {GL_SAMPLER_2D_SHADOW, kDevUniformSampler, kDevUniformObject, 1, 1},
};

const UniformShape* ShapeOf(GLenum glType) {
  for (const UniformShape& s : kShapes) {
    if (s.glType == glType) return &s;
  }
  return nullptr;
}

GLuint CompileUserStage(GLenum kind, const std::string& text, std::string* log) {
  const char* s = text.c_str();
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &s, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string text2(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, text2.data());
  *log = text2.c_str();
  if (log->empty()) *log = "compilation failed\n";
  glDeleteShader(shader);
  return 0;
}

// Lists the active uniforms outside blocks, sorted by name, with their registers and units.
void ListUniforms(UserProgram* p, const std::string& vertexText) {
  GLint count = 0;
  glGetProgramiv(p->id, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum glType = 0;
    glGetActiveUniform(p->id, static_cast<GLuint>(i), sizeof name, &length, &size, &glType, name);
    const GLuint index = static_cast<GLuint>(i);
    GLint block = -1;
    glGetActiveUniformsiv(p->id, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
    const UniformShape* shape = ShapeOf(glType);
    if (block != -1 || shape == nullptr || std::strncmp(name, "gl_", 3) == 0) continue;
    std::string plain = name;
    if (plain.size() > 3 && plain.compare(plain.size() - 3, 3, "[0]") == 0) plain.resize(plain.size() - 3);
    UserUniform u;
    u.desc.name = plain;
    u.desc.type = shape->type;
    u.desc.uniformClass = shape->uniformClass;
    u.desc.columns = shape->columns;
    u.desc.rows = shape->rows;
    u.desc.elements = static_cast<uint32_t>(std::max(size, 1));
    u.desc.bytes = shape->columns * shape->rows * u.desc.elements * 4;
    u.desc.vertex = GLShaderText_Uses(vertexText, plain.substr(0, plain.find_first_of("[.")));
    u.location = glGetUniformLocation(p->id, plain.c_str());
    u.glType = glType;
    p->uniforms.push_back(std::move(u));
  }
  std::sort(p->uniforms.begin(), p->uniforms.end(),
            [](const UserUniform& a, const UserUniform& b) { return a.desc.name < b.desc.name; });
  uint32_t registers = 0;
  uint32_t unit = 1;
  glUseProgram(p->id);
  for (UserUniform& u : p->uniforms) {
    if (u.desc.type == kDevUniformSampler) {
      const uint32_t first = u.desc.name == "rz_BaseTexture" ? 0 : unit;
      if (first != 0) unit += u.desc.elements;
      u.desc.registerIndex = first;
      u.desc.registerCount = u.desc.elements;
      std::vector<GLint> units(u.desc.elements);
      for (uint32_t e = 0; e < u.desc.elements; ++e) units[e] = static_cast<GLint>(first + e);
      glUniform1iv(u.location, static_cast<GLsizei>(units.size()), units.data());
      continue;
    }
    u.desc.registerIndex = registers;
    u.desc.registerCount = u.desc.rows * u.desc.elements;
    registers += u.desc.registerCount;
  }
  glUseProgram(0);
  p->words.assign(static_cast<size_t>(registers) * 4, 0);
  p->isInt.assign(registers, 0);
}

// Sends the registers of the uniforms written since the last draw.
void UploadRegisters(UserProgram* p) {
  std::vector<float> f;
  std::vector<GLint> n;
  for (UserUniform& u : p->uniforms) {
    if (!u.dirty) continue;
    u.dirty = false;
    const DeviceUniformDesc& d = u.desc;
    const bool floats = d.type == kDevUniformFloat;
    f.clear();
    n.clear();
    for (uint32_t r = 0; r < d.registerCount; ++r) {
      const uint32_t reg = d.registerIndex + r;
      for (uint32_t c = 0; c < d.columns; ++c) {
        const uint32_t word = p->words[static_cast<size_t>(reg) * 4 + c];
        const bool written = p->isInt[reg] != 0;
        const float asFloat = written ? static_cast<float>(static_cast<int32_t>(word)) : FloatOf(word);
        if (floats) {
          f.push_back(asFloat);
        } else {
          GLint v = written ? static_cast<GLint>(static_cast<int32_t>(word))
                            : (std::isfinite(asFloat) && std::fabs(asFloat) < 2147483648.0f ? static_cast<GLint>(asFloat)
                                                                                              : INT32_MIN);
          if (d.type == kDevUniformBool) v = v != 0 ? 1 : 0;
          n.push_back(v);
        }
      }
    }
    const GLint loc = u.location;
    const GLsizei e = static_cast<GLsizei>(d.elements);
    switch (u.glType) {
      case GL_FLOAT: glUniform1fv(loc, e, f.data()); break;
      case GL_FLOAT_VEC2: glUniform2fv(loc, e, f.data()); break;
      case GL_FLOAT_VEC3: glUniform3fv(loc, e, f.data()); break;
      case GL_FLOAT_VEC4: glUniform4fv(loc, e, f.data()); break;
      case GL_FLOAT_MAT2: glUniformMatrix2fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT3: glUniformMatrix3fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT4: glUniformMatrix4fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT2x3: glUniformMatrix2x3fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT2x4: glUniformMatrix2x4fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT3x2: glUniformMatrix3x2fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT4x2: glUniformMatrix4x2fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(loc, e, GL_TRUE, f.data()); break;
      default:
        if (d.columns == 1) glUniform1iv(loc, e, n.data());
        else if (d.columns == 2) glUniform2iv(loc, e, n.data());
        else if (d.columns == 3) glUniform3iv(loc, e, n.data());
        else glUniform4iv(loc, e, n.data());
        break;
    }
  }
}

constexpr size_t kStreamBytes = 4u << 20;
// Presents without drawing in the window after that had to stop in the middle of a frame.
constexpr int32_t kDirectPause = 120;
constexpr int32_t kStages = 8;

class GLDevice final : public GfxDevice {
 public:
  bool Init(const GLDeviceDesc& desc, std::string* error);
  ~GLDevice() override;

  void SetRenderState(uint32_t state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
  void SetTransform(int32_t which, const float* m) override;
  void SetViewport(const DeviceViewport& viewport) override;
  void SetTextureStageMode(bool textured) override { textured_ = textured; }
  int32_t TestCooperativeLevel() override { return kDevOk; }
  bool BeginScene() override { return true; }
  bool EndScene() override { return true; }
  bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  bool Present() override;
  bool Reset(const DevicePresentParams& params) override;
  uint32_t CreateTexture(int32_t width, int32_t height) override;
  bool UpdateTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels,
                     int32_t pitchPixels) override;
  void ReleaseTexture(uint32_t texture) override;
  void SetTexture(int32_t stage, uint32_t texture) override;
  uint32_t CreateRenderTarget(int32_t width, int32_t height) override;
  bool SetRenderTarget(int32_t index, uint32_t texture) override;
  int32_t MaxTextureSize() override {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
  }
  void SetLight(int32_t index, const DeviceLight& light) override;
  void LightEnable(int32_t index, bool on) override;
  void DrawPrimitiveUP(int32_t kind, int32_t vertexCount, uint32_t fvf, const void* vertices,
                       int32_t stride) override;
  uint32_t CreateVertexDeclaration(const DeviceVertexElement* elements, int32_t count) override;
  void ReleaseVertexDeclaration(uint32_t declaration) override;
  void DrawPrimitiveUPDecl(int32_t kind, int32_t vertexCount, uint32_t declaration, const void* vertices,
                           int32_t stride) override;
  uint32_t CreateVertexBuffer(int64_t bytes) override;
  bool UploadVertexBuffer(uint32_t buffer, const void* bytes, int64_t size) override;
  void ReleaseVertexBuffer(uint32_t buffer) override;
  void DrawVertexBuffer(int32_t kind, int32_t vertexCount, uint32_t buffer, uint32_t declaration,
                        int32_t stride) override;
  // The benchmark's reference: the buffer's positions and colours straight into glDrawArrays as triangles.
  void DrawBufferOnly(uint32_t buffer, int32_t vertexCount, int32_t stride);
  void Finish() { glFinish(); }
  void AllowDirect(bool on) {
    EndDirect(0);
    directAllowed_ = on;
    directPause_ = 0;
    directCandidate_ = 0;
  }
  bool DirectPossible() const { return directPossible_ && directAllowed_; }
  bool DrawingDirect() const { return direct_ != 0; }
  bool ReadWindow(int32_t width, int32_t height, uint32_t* out) {
    std::vector<uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (width > w || height > h) return false;
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, h - height, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    Rebind();
    for (int32_t r = 0; r < height; ++r) {
      std::memcpy(out + static_cast<size_t>(r) * width, rows.data() + static_cast<size_t>(height - 1 - r) * width,
                  static_cast<size_t>(width) * 4);
    }
    return glGetError() == GL_NO_ERROR;
  }
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  bool ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  bool CopyTextureRect(uint32_t dst, int32_t dx, int32_t dy, uint32_t src, int32_t sx, int32_t sy, int32_t width,
                       int32_t height) override;
  bool ShadersSupported() override { return true; }
  uint32_t CreateShaderProgram(const char* vertexText, const char* fragmentText, DeviceShaderError* error) override;
  void ReleaseShaderProgram(uint32_t program) override;
  bool GetShaderUniform(uint32_t program, uint32_t index, DeviceUniformDesc* out) override;
  void SetShaderProgram(uint32_t program) override {
    program_ = UserProgramOf(program) != nullptr ? program : 0;
  }
  void SetShaderConstantF(bool, uint32_t first, const float* values, uint32_t count) override {
    WriteRegisters(first, values, count, false);
  }
  void SetShaderConstantI(bool, uint32_t first, const int32_t* values, uint32_t count) override {
    WriteRegisters(first, values, count, true);
  }
  void SetShaderConstantB(bool, uint32_t first, const int32_t* values, uint32_t count) override;

  std::string renderer;
  std::string vendor;
  SDL_Window* window = nullptr;

 private:
  bool MakeBackBuffer(int32_t width, int32_t height);
  void MeasureTieRule(bool window);
  void ApplyStencil();
  void ApplyBlend();
  void UploadUniforms(const Program& p, bool matrices);
  // Streams count vertices into the stream buffer: their byte offset there, or -1.
  int64_t Stream(const void* vertices, size_t bytes);
  // Draws count vertices from `base` bytes into the GL buffer in the layout (whole primitives).
  void DrawFrom(int32_t kind, int32_t count, GLuint buffer, size_t base, const VertexLayout& layout, int32_t stride);
  const VertexLayout* DeclarationOf(uint32_t handle) const {
    return handle != 0 && handle <= declarations_.size() && declarations_[handle - 1].live ? &declarations_[handle - 1]
                                                                                          : nullptr;
  }
  struct DeviceBuffer {
    GLuint id;
    int64_t bytes;
  };
  const DeviceBuffer* BufferOf(uint32_t handle) const {
    return handle != 0 && handle <= buffers_.size() && buffers_[handle - 1].id != 0 ? &buffers_[handle - 1] : nullptr;
  }
  std::vector<VertexLayout> declarations_;  // handle - 1
  std::vector<DeviceBuffer> buffers_;       // handle - 1; id 0 for a released slot
  VertexLayout fixedLayouts_[3];            // colour, textured, normal-textured
  UserProgram* UserProgramOf(uint32_t handle) {
    return handle != 0 && handle <= programs_.size() && programs_[handle - 1].id != 0 ? &programs_[handle - 1] : nullptr;
  }
  // Copies count registers of 4 words into the current program, dropping those past its last.
  void WriteRegisters(uint32_t first, const void* values, uint32_t count, bool ints);
  std::vector<UserProgram> programs_;  // handle - 1
  uint32_t program_ = 0;  // the current user program, 0 for the default ones
  GLuint TextureId(uint32_t handle) const {
    return handle != 0 && handle <= textures_.size() ? textures_[handle - 1] : 0;
  }

  SDL_GLContext context_ = nullptr;
  GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
  int32_t backWidth_ = 0, backHeight_ = 0;
  GLuint samplers_[kStages] = {};
  GLuint vao_ = 0, vbo_ = 0;  // vbo_: the stream buffer being filled, one of streams_
  // Streamed vertices fill the buffers in turn; one is filled again only after the renderer has
  // passed its fence, which costs nothing where orphaning would make the driver allocate and zero
  // a new store every few frames.
  static constexpr int32_t kStreams = 3;
  GLuint streams_[kStreams] = {};
  GLsync streamFences_[kStreams] = {};
  // Whether each stream buffer has its storage yet: the others get theirs when first reached, which
  // spares start-up making (and the driver zeroing) stores a short run never fills.
  bool streamStored_[kStreams] = {};
  int32_t stream_ = 0;
  size_t streamOffset_ = 0;
  // The default programs by variant, built on first use; a failed build leaves id 0 and its draws out.
  Program variants_[kVariantCount];
  bool variantFailed_[kVariantCount] = {};
  const Program* DefaultProgram();
  bool flipY_ = false;  // the default programs draw into the window

  // A render target whose every frame is shown whole and unchanged (the application surface at the
  // window's size) is drawn straight into the window, which spares the full-window copy at each
  // present. Only where the window keeps its pixels across a swap and has an alpha channel, so that
  // the target's pixels can always be fetched back from it: sampling, reading or copying the target
  // first copies the window into its texture, and anything the window cannot do like the target
  // (depth or stencil tests, user programs, culling, points and lines, fill modes) puts the target
  // back into its own texture for a while.
  bool directPossible_ = false;
  bool directAllowed_ = true;
  uint32_t directCandidate_ = 0;  // the target the last present showed by a copy
  uint32_t direct_ = 0;           // the target now drawn in the window; 0 none
  bool directNewer_ = false;      // the window holds drawing the target's texture lacks
  // The held pass shown at the last present lived only in the window, which the target's next frame
  // overwrote: a later use of the back buffer before a whole clear or a new held pass cannot have it.
  bool heldParked_ = false;
  int32_t directPause_ = 0;  // presents to go before drawing in the window again
  bool measuringWindow_ = false;
  bool windowTies_ = false;  // the draw under way goes into the window as a target
  float windowTieX_ = 0.0f, windowTieY_ = 0.0f;  // the tie shifts for drawing into the window
  bool InWindow() const { return direct_ != 0 && boundTarget_ == direct_; }
  bool DirectFits(uint32_t texture);
  bool DirectDrawSafe(int32_t kind) const;
  void ProbeWindow();
  void ApplyViewport();
  // The window's pixels into the direct target's texture, when it lacks them.
  void ResolveDirect();
  // The direct target back into its own texture, and no drawing in the window for a while.
  void EndDirect(int32_t pause);
  // The texture as drawn so far: its waiting clear made, and the window's pixels when it is drawn there.
  void FreshTexture(uint32_t texture) {
    if (texture == 0) return;
    if (!colourClears_.empty()) FlushColourClear(texture);
    if (texture == direct_ && directNewer_) ResolveDirect();
  }

  // A pass that covers the whole back buffer opaquely (the application surface's stretch) is held
  // back: Present draws it straight into the window, which spares the back buffer's copy to the
  // window, and whatever else needs the back buffer, or writes the texture the pass shows, has it
  // drawn into the back buffer first, exactly as it would have been.
  struct HeldPass {
    bool live = false;
    bool shown = false;  // already in the window; still owed to the back buffer
    std::vector<uint8_t> vertices;
    int32_t stride = 0;
    uint32_t rs[256] = {};
    float matrices[5][16] = {};
    DeviceViewport viewport;
    uint32_t texture = 0;   // the handle it shows; 0 once it shows the copy below
    GLuint glTexture = 0;   // what it samples
    GLint sampler[4] = {};
    // Texel for pixel, nearest, untinted: the pass is a copy of its render target (this framebuffer).
    GLuint copyFrom = 0;
  };
  HeldPass held_;
  bool drawingHeld_ = false;
  // The draw at hand is two opaque-white triangles on either side of a shared edge (no pixel twice).
  bool whiteQuad_ = false;
  // The default program works out the blend over a waiting clear (kVariantOverClear).
  bool overClear_ = false;
  bool DrawsOverClear(float* clearAlpha);
  // A copy of the held pass's texture, taken when a render target it shows is about to change: far
  // cheaper than drawing the pass into the back buffer in case something needs it there later.
  GLuint spareTexture_ = 0, spareFbo_ = 0;
  int32_t spareWidth_ = 0, spareHeight_ = 0;
  void KeepHeldTexture();
  GLint sampler0_[4] = {GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT};  // stage 0: min, mag, wrap s, t
  bool TryHold(int32_t kind, int32_t count, uint32_t fvf, const void* vertices, int32_t stride);
  // Draws the held pass into the back buffer (or the window) with the states it was made with.
  void DrawHeld(bool toWindow);
  void DrawHeldIfLive() {
    if (held_.live) DrawHeld(false);
  }
  void SetSampler0(const GLint* values);
  // Before a draw into the bound target: the held pass goes where that draw would change it. Called
  // before the draw's vertices are streamed, as drawing the pass streams its own.
  void BeforeDraw() {
    if (!held_.live) return;
    if (boundTarget_ == 0) {
      DrawHeld(false);
    } else if (boundTarget_ == held_.texture) {
      KeepHeldTexture();
    }
  }
  void ApplyFixedStates();
  uint32_t rs_[256] = {};
  float transforms_[3][16] = {};
  float matrices_[5][16] = {};
  DeviceViewport viewport_;
  // How far every vertex moves up and left, in pixels, so that centres on an edge go to the
  // device's side: one step of the rasteriser's sub-pixel grid on an axis where it breaks ties the
  // other way, 0 where it agrees.
  float tieShiftX_ = 0.0f, tieShiftY_ = 0.0f;
  DeviceLight lights_[8];
  bool lightOn_[8] = {};
  bool textured_ = true;
  uint32_t stageTexture_[kStages] = {};
  std::vector<GLuint> textures_;  // handle - 1; 0 for a released slot
  struct Target {
    uint32_t texture;
    GLuint fbo, depth;
    int32_t width, height;
  };
  std::vector<Target> targets_;  // render-target textures with their framebuffers
  // Depth and stencil clears wait until a draw into their target tests depth or stencil, which a
  // 2-D frame never does: clearing them costs as much as clearing the colour. One per target (0:
  // the back buffer), made in the bound target's framebuffer with the viewport of the clear.
  struct DepthClear {
    uint32_t target;
    GLbitfield mask;
    DeviceViewport rect;
    float z;
    uint32_t stencil;
  };
  std::vector<DepthClear> depthClears_;
  // Colour clears of a whole target (0: the back buffer) wait for the target's first use: drawn
  // into, sampled, read, copied or shown. A clear followed at once by drawing then costs the
  // renderer one pass rather than two, and one the held pass covers costs nothing.
  struct ColourClear {
    uint32_t target;
    float colour[4];
  };
  std::vector<ColourClear> colourClears_;
  void FlushColourClear(uint32_t target);
  void DropColourClear(uint32_t target) {
    for (size_t i = 0; i < colourClears_.size(); ++i) {
      if (colourClears_[i].target == target) {
        colourClears_.erase(colourClears_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  void ClearDepthNow(const DepthClear& c);
  // Before a draw: the bound target's waiting depth and stencil clear, when the draw would see it.
  void DepthBeforeDraw() {
    if (depthClears_.empty() || (rs_[kDevRS_ZEnable] == 0 && rs_[kDevRS_StencilEnable] == 0)) return;
    for (size_t i = 0; i < depthClears_.size(); ++i) {
      if (depthClears_[i].target != boundTarget_) continue;
      const DepthClear c = depthClears_[i];
      depthClears_.erase(depthClears_.begin() + static_cast<std::ptrdiff_t>(i));
      ClearDepthNow(c);
      return;
    }
  }
  void DropDepthClear(uint32_t target) {
    for (size_t i = 0; i < depthClears_.size(); ++i) {
      if (depthClears_[i].target == target) {
        depthClears_.erase(depthClears_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  const Target* FindTarget(uint32_t texture) const {
    for (const Target& t : targets_) {
      if (t.texture == texture) return &t;
    }
    return nullptr;
  }
  // Like KeepHeldTexture for a target about to be cleared whole or released: the pass keeps the
  // target's texture and the target takes the spare one, so no pixel is copied. False when it cannot.
  bool HandHeldTextureOver();
  bool SpareFits(const Target& t);
  void Rebind() {
    if (InWindow()) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      const Target* t = FindTarget(boundTarget_);
      glBindFramebuffer(GL_FRAMEBUFFER, t != nullptr ? t->fbo : fbo_);
    }
    ApplyViewport();
  }
  // Anything drawn into the bound target makes its read-back copy stale.
  void TargetWritten() {
    if (boundTarget_ == cacheTexture_) cacheTexture_ = 0;
  }
  uint32_t boundTarget_ = 0;  // 0: the back buffer
  uint32_t cacheTexture_ = 0;  // the render target whose pixels cache_ holds, 0 when none
  std::vector<uint32_t> cache_;
};

void Multiply(float* out, const float* a, const float* b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r * 4 + c] =
          a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
    }
  }
}

bool GLDevice::Init(const GLDeviceDesc& desc, std::string* error) {
  window = static_cast<SDL_Window*>(desc.window);
  if (window == nullptr) {
    *error = "no window for the graphics device";
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  context_ = SDL_GL_CreateContext(window);
  if (context_ == nullptr) {
    *error = std::string("Failed to create an OpenGL 3.3 core context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_MakeCurrent(window, context_);
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const bool clipControl = major > 4 || (major == 4 && minor >= 5) ||
                           SDL_GL_ExtensionSupported("GL_ARB_clip_control") == SDL_TRUE;
  if (!clipControl) {
    *error = "The OpenGL driver lacks clip control (OpenGL 4.5 or GL_ARB_clip_control), which the graphics "
             "device needs to draw with row 0 at the top.";
    return false;
  }
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  renderer = name != nullptr ? name : "";
  const char* maker = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  vendor = maker != nullptr ? maker : "";

  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  SDL_GL_SetSwapInterval(desc.vsync ? 1 : 0);

  if (!BuildProgram(0, &variants_[0], error)) return false;
  if (!MakeBackBuffer(desc.width, desc.height)) {
    *error = "Failed to create the back buffer";
    return false;
  }
  glGenSamplers(kStages, samplers_);
  for (int32_t i = 0; i < kStages; ++i) {
    glBindSampler(static_cast<GLuint>(i), samplers_[i]);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(kStreams, streams_);
  vbo_ = streams_[0];
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
  streamStored_[0] = true;
  fixedLayouts_[0] = FixedLayout(kDevFvfColour);
  fixedLayouts_[1] = FixedLayout(kDevFvfColourTexture);
  fixedLayouts_[2] = FixedLayout(kDevFvfNormalColourTexture);

  // The device's own defaults.
  rs_[kDevRS_ZEnable] = 0;
  rs_[kDevRS_ZWriteEnable] = 1;
  rs_[kDevRS_ZFunc] = 4;
  rs_[kDevRS_SrcBlend] = 2;
  rs_[kDevRS_DestBlend] = 1;
  rs_[kDevRS_ShadeMode] = 2;
  rs_[kDevRS_FogTableMode] = 0;
  rs_[kDevRS_FogEnd] = 0x3F800000u;
  rs_[kDevRS_ColourWriteEnable] = 0xF;
  rs_[kDevRS_StencilFunc] = 8;
  rs_[kDevRS_StencilFail] = rs_[kDevRS_StencilZFail] = rs_[kDevRS_StencilPass] = 1;
  rs_[kDevRS_StencilMask] = rs_[kDevRS_StencilWriteMask] = 0xFFFFFFFFu;
  rs_[kDevRS_AlphaFunc] = 8;
  ApplyBlend();
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_DEPTH_TEST);
  for (float* m : transforms_) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  for (float* m : matrices_) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  MeasureTieRule(false);
  ProbeWindow();
  if (directPossible_) MeasureTieRule(true);
  viewport_ = DeviceViewport{};
  viewport_.width = desc.width;
  viewport_.height = desc.height;
  glViewport(0, 0, desc.width, desc.height);
  glDepthRange(0.0, 1.0);
  return glGetError() == GL_NO_ERROR;
}

// A pixel centre exactly on a shape's edge belongs to the shape when the edge is a top or left one.
// GL leaves that choice to the driver, and with row 0 on top drivers tend to give horizontal edges
// the other way. A square from one pixel centre to the next lights exactly one pixel: which one
// tells, per axis, whether this rasteriser agrees. Where it does not, every vertex moves up or left
// by one step of its sub-pixel grid: a centre on an edge then lies inside a top or left edge and
// outside a bottom or right one, and positions that were a step away become ties that the
// rasteriser's own rule now settles the device's way.
// Drawing into the window mirrors rows, so the window gets a measurement of its own.
void GLDevice::MeasureTieRule(bool window) {
  GLint bits = 0;
  glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
  if (bits < 1 || bits > 16) bits = 8;
  const float step = 1.0f / static_cast<float>(1 << bits);
  int windowHeight = 0, windowWidth = 0;
  SDL_GL_GetDrawableSize(this->window, &windowWidth, &windowHeight);
  DeviceViewport v;
  v.width = 4;
  v.height = 4;
  SetViewport(v);
  if (window) {
    measuringWindow_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, windowHeight - 4, 4, 4);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    Clear(kDevClearTarget, 0, 1.0f, 0);
  }
  // Clip space with identity matrices; the pixel-centre shift of the programs moves the square by
  // half a pixel onto the centres of pixels (1, 1) and (2, 2).
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  const Vertex square[6] = {{-0.5f, 0.5f, 0, ~0u}, {0, 0.5f, 0, ~0u}, {0, 0, 0, ~0u},
                            {0, 0, 0, ~0u},        {-0.5f, 0, 0, ~0u}, {-0.5f, 0.5f, 0, ~0u}};
  DrawPrimitiveUP(4, 6, kDevFvfColour, square, sizeof(Vertex));
  uint32_t pixels[16] = {};
  bool read = false;
  if (window) {
    // The window's rows come bottom first.
    uint32_t rows[16] = {};
    glFinish();  // as for every read of drawn pixels
    glReadPixels(0, windowHeight - 4, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    for (int32_t r = 0; r < 4; ++r) std::memcpy(pixels + r * 4, rows + (3 - r) * 4, 16);
    read = glGetError() == GL_NO_ERROR;
    measuringWindow_ = false;
    Rebind();
  } else {
    read = ReadBackBuffer(0, 0, 4, 4, pixels);
  }
  if (read) {
    for (int32_t i = 0; i < 16; ++i) {
      if (pixels[i] == 0) continue;
      (window ? windowTieX_ : tieShiftX_) = i % 4 == 2 ? step : 0.0f;
      (window ? windowTieY_ : tieShiftY_) = i / 4 == 2 ? step : 0.0f;
      break;
    }
  }
  if (!window) Clear(kDevClearTarget, 0, 1.0f, 0);
}

// Whether the window can stand in for a render target: 8 bits in each of its four channels, and
// pixels that are still there after a swap (two different colours, each across a swap).
void GLDevice::ProbeWindow() {
  directPossible_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint bits[4] = {};
  const GLenum names[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                           GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
  bool eight = true;
  for (int32_t i = 0; i < 4; ++i) {
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, names[i], &bits[i]);
    eight = eight && bits[i] == 8;
  }
  bool kept = eight && glGetError() == GL_NO_ERROR;
  for (const uint32_t colour : {0x80402010u, 0x10204080u}) {
    if (!kept) break;
    float c[4];
    ColourOf(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    uint32_t pixel = 0;
    glFinish();
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    kept = glGetError() == GL_NO_ERROR && pixel == colour;
  }
  directPossible_ = kept;
  Rebind();
}

GLDevice::~GLDevice() {
  if (context_ == nullptr) return;
  SDL_GL_MakeCurrent(window, context_);
  for (GLuint t : textures_) {
    if (t != 0) glDeleteTextures(1, &t);
  }
  for (const UserProgram& p : programs_) {
    if (p.id != 0) glDeleteProgram(p.id);
  }
  for (const Program& p : variants_) {
    if (p.id != 0) glDeleteProgram(p.id);
  }
  if (samplers_[0] != 0) glDeleteSamplers(kStages, samplers_);
  for (const DeviceBuffer& b : buffers_) {
    if (b.id != 0) glDeleteBuffers(1, &b.id);
  }
  for (GLsync f : streamFences_) {
    if (f != nullptr) glDeleteSync(f);
  }
  if (streams_[0] != 0) glDeleteBuffers(kStreams, streams_);
  if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
  for (const Target& t : targets_) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteRenderbuffers(1, &t.depth);
  }
  if (spareFbo_ != 0) glDeleteFramebuffers(1, &spareFbo_);
  if (spareTexture_ != 0) glDeleteTextures(1, &spareTexture_);
  if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
  if (colour_ != 0) glDeleteRenderbuffers(1, &colour_);
  if (depth_ != 0) glDeleteRenderbuffers(1, &depth_);
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(context_);
}

bool GLDevice::MakeBackBuffer(int32_t width, int32_t height) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (fbo_ == 0) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depth_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  backWidth_ = width;
  backHeight_ = height;
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLDevice::ApplyBlend() {
  glBlendFunc(BlendFactor(rs_[kDevRS_SrcBlend]), BlendFactor(rs_[kDevRS_DestBlend]));
}

void GLDevice::ApplyStencil() {
  glStencilFunc(CompareFunc(rs_[kDevRS_StencilFunc]), static_cast<GLint>(rs_[kDevRS_StencilRef]),
                rs_[kDevRS_StencilMask]);
  glStencilOp(StencilOp(rs_[kDevRS_StencilFail]), StencilOp(rs_[kDevRS_StencilZFail]),
              StencilOp(rs_[kDevRS_StencilPass]));
}

void GLDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= 256) return;
  rs_[state] = value;
  switch (state) {
    case kDevRS_ZEnable:
      if (value != 0) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
      break;
    case kDevRS_ZWriteEnable:
      glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
      break;
    case kDevRS_ZFunc:
      glDepthFunc(CompareFunc(value));
      break;
    case kDevRS_FillMode:
      glPolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL);
      break;
    case kDevRS_CullMode:
      // 2 culls triangles clockwise on the screen, 3 counter-clockwise ones.
      if (value == 2 || value == 3) {
        glEnable(GL_CULL_FACE);
        // With row 0 on top GL sees the winding as the screen shows it.
        glFrontFace(value == 2 ? GL_CW : GL_CCW);
        glCullFace(GL_FRONT);
      } else {
        glDisable(GL_CULL_FACE);
      }
      break;
    case kDevRS_AlphaBlendEnable:
      if (value != 0) glEnable(GL_BLEND); else glDisable(GL_BLEND);
      break;
    case kDevRS_SrcBlend:
    case kDevRS_DestBlend:
      ApplyBlend();
      break;
    case kDevRS_ColourWriteEnable:
      glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
      break;
    case kDevRS_StencilEnable:
      if (value != 0) glEnable(GL_STENCIL_TEST); else glDisable(GL_STENCIL_TEST);
      break;
    case kDevRS_StencilFail:
    case kDevRS_StencilZFail:
    case kDevRS_StencilPass:
    case kDevRS_StencilFunc:
    case kDevRS_StencilRef:
    case kDevRS_StencilMask:
      ApplyStencil();
      break;
    case kDevRS_StencilWriteMask:
      glStencilMask(value);
      break;
    default:
      break;  // read by the programs at the next draw
  }
}

void GLDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= kStages) return;
  GLint values[4];
  std::memcpy(values, sampler0_, sizeof values);
  const GLint filter = value == kDevFilterLinear ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = value == kDevTexAddressWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  int32_t slot = -1;
  switch (type) {
    case kDevSamp_MinFilter: slot = 0; values[0] = filter; break;
    case kDevSamp_MagFilter: slot = 1; values[1] = filter; break;
    case kDevSamp_AddressU: slot = 2; values[2] = wrap; break;
    case kDevSamp_AddressV: slot = 3; values[3] = wrap; break;
    default: return;
  }
  if (stage == 0) {
    SetSampler0(values);
    return;
  }
  static constexpr GLenum kNames[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                       GL_TEXTURE_WRAP_T};
  glSamplerParameteri(samplers_[stage], kNames[slot], values[slot]);
}

void GLDevice::SetSampler0(const GLint* values) {
  static constexpr GLenum kNames[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                       GL_TEXTURE_WRAP_T};
  for (int32_t i = 0; i < 4; ++i) {
    if (sampler0_[i] == values[i]) continue;
    sampler0_[i] = values[i];
    glSamplerParameteri(samplers_[0], kNames[i], values[i]);
  }
}

// Puts the GL state the render states stand for back after a held pass was drawn.
void GLDevice::ApplyFixedStates() {
  for (uint32_t state : {kDevRS_ZEnable, kDevRS_ZWriteEnable, kDevRS_ZFunc, kDevRS_FillMode, kDevRS_CullMode,
                         kDevRS_AlphaBlendEnable, kDevRS_SrcBlend, kDevRS_ColourWriteEnable, kDevRS_StencilEnable,
                         kDevRS_StencilFunc, kDevRS_StencilWriteMask}) {
    SetRenderState(state, rs_[state]);
  }
}

// Holds a draw that lights every pixel of the back buffer from a texture with nothing of what was
// there before showing: two triangles of one rectangle whose edges lie at least half a pixel past
// the outermost pixel centres, no blending, tests, fog, lighting or write mask, the default programs.
bool GLDevice::TryHold(int32_t kind, int32_t count, uint32_t fvf, const void* vertices, int32_t stride) {
  if (kind != 4 || count != 6 || fvf != kDevFvfColourTexture || boundTarget_ != 0 || program_ != 0) return false;
  if (!textured_ || stageTexture_[0] == 0) return false;
  for (uint32_t state : {kDevRS_AlphaBlendEnable, kDevRS_ZEnable, kDevRS_StencilEnable, kDevRS_AlphaTestEnable,
                         kDevRS_FogEnable, kDevRS_Lighting}) {
    if (rs_[state] != 0) return false;
  }
  if ((rs_[kDevRS_ColourWriteEnable] & 0xF) != 0xF || rs_[kDevRS_CullMode] == 2 || rs_[kDevRS_CullMode] == 3 ||
      rs_[kDevRS_FillMode] == 1 || rs_[kDevRS_FillMode] == 2) {
    return false;
  }
  if (viewport_.x != 0 || viewport_.y != 0 || viewport_.width != backWidth_ || viewport_.height != backHeight_) {
    return false;
  }
  const float* m = matrices_[4];
  const float w = static_cast<float>(backWidth_), h = static_cast<float>(backHeight_);
  const float centreX = (1.0f - 2.0f * tieShiftX_) / w, centreY = (2.0f * tieShiftY_ - 1.0f) / h;
  int32_t corner[6];
  for (int32_t i = 0; i < 6; ++i) {
    float p[3];
    std::memcpy(p, static_cast<const uint8_t*>(vertices) + static_cast<size_t>(i) * static_cast<size_t>(stride),
                sizeof p);
    float c[4];
    for (int32_t j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    if (!(c[3] > 0.0f) || !(c[2] >= 0.0f) || !(c[2] <= c[3])) return false;
    const float x = c[0] / c[3] + centreX, y = c[1] / c[3] + centreY;
    // Half a pixel is 1 / size in these units; the outermost centres are that far inside.
    const int32_t column = x <= -1.0f + 0.5f / w ? 0 : x >= 1.0f - 0.5f / w ? 1 : -1;
    const int32_t row = y >= 1.0f - 0.5f / h ? 0 : y <= -1.0f + 0.5f / h ? 2 : -1;
    if (column < 0 || row < 0) return false;
    corner[i] = column | row;
  }
  // Each triangle takes three corners; the ones they leave out are opposite, so they share a diagonal.
  int32_t missing[2];
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t* k = corner + t * 3;
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) return false;
    missing[t] = 6 - k[0] - k[1] - k[2];
  }
  if ((missing[0] ^ missing[1]) != 3) return false;

  HeldPass& held = held_;
  held.live = true;
  held.shown = false;
  heldParked_ = false;
  DropColourClear(0);
  held.vertices.assign(static_cast<const uint8_t*>(vertices),
                       static_cast<const uint8_t*>(vertices) + static_cast<size_t>(count) * static_cast<size_t>(stride));
  held.stride = stride;
  std::memcpy(held.rs, rs_, sizeof held.rs);
  std::memcpy(held.matrices, matrices_, sizeof held.matrices);
  held.viewport = viewport_;
  held.texture = stageTexture_[0];
  held.glTexture = TextureId(stageTexture_[0]);
  held.copyFrom = 0;
  const Target* source = FindTarget(held.texture);
  // Filtering blends nothing when every pixel centre falls on a texel centre: with linear filtering
  // the corners must lie on the back buffer's within the tie shift (which only settles edges).
  const bool nearest = sampler0_[0] == GL_NEAREST && sampler0_[1] == GL_NEAREST;
  const float slack = nearest ? 0.02f : 0.01f;
  if (source != nullptr && source->width == backWidth_ && source->height == backHeight_) {
    // Corners on the back buffer's corners to a hundredth of a pixel, texture coordinates on the
    // texture's and every colour opaque white: each pixel shows its own texel unchanged.
    bool exact = true;
    for (int32_t i = 0; i < 6 && exact; ++i) {
      const uint8_t* v = static_cast<const uint8_t*>(vertices) + static_cast<size_t>(i) * static_cast<size_t>(stride);
      float p[3], uv[2];
      uint32_t colour;
      std::memcpy(p, v, sizeof p);
      std::memcpy(&colour, v + 12, sizeof colour);
      std::memcpy(uv, v + 16, sizeof uv);
      float c[4];
      for (int32_t j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
      const float x = c[0] / c[3] + centreX, y = c[1] / c[3] + centreY;
      const float wantX = (corner[i] & 1) != 0 ? 1.0f : -1.0f, wantY = (corner[i] & 2) != 0 ? -1.0f : 1.0f;
      exact = colour == 0xFFFFFFFFu && std::fabs(x - wantX) * w <= slack && std::fabs(y - wantY) * h <= slack &&
              uv[0] == ((corner[i] & 1) != 0 ? 1.0f : 0.0f) && uv[1] == ((corner[i] & 2) != 0 ? 1.0f : 0.0f);
    }
    if (exact) held.copyFrom = source->fbo;
  }
  std::memcpy(held.sampler, sampler0_, sizeof held.sampler);
  return true;
}

void GLDevice::DrawHeld(bool toWindow) {
  if (!held_.live) return;
  if (heldParked_) {
    // Its pixels are gone: the back buffer keeps what it had, and the window stops standing in
    // for a target until frames stop needing this.
    held_.live = false;
    heldParked_ = false;
    directPause_ = std::max(directPause_, kDirectPause);
    return;
  }
  FreshTexture(held_.texture);
  if (!toWindow) DropColourClear(0);  // the pass covers the whole back buffer
  if (held_.copyFrom != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, held_.copyFrom);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toWindow ? 0 : fbo_);
    const int32_t w = backWidth_, h = backHeight_;
    glBlitFramebuffer(0, 0, w, h, 0, toWindow ? h : 0, w, toWindow ? 0 : h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    Rebind();
    held_.shown = toWindow;
    held_.live = toWindow;
    return;
  }
  held_.live = false;  // the draw below must not come back here
  uint32_t rs[256];
  std::memcpy(rs, rs_, sizeof rs);
  float matrices[5][16];
  std::memcpy(matrices, matrices_, sizeof matrices);
  const DeviceViewport viewport = viewport_;
  const uint32_t texture = stageTexture_[0];
  const bool textured = textured_;
  const uint32_t program = program_;
  GLint sampler[4];
  std::memcpy(sampler, sampler0_, sizeof sampler);

  std::memcpy(rs_, held_.rs, sizeof rs_);
  std::memcpy(matrices_, held_.matrices, sizeof matrices_);
  textured_ = true;
  program_ = 0;
  ApplyFixedStates();
  SetViewport(held_.viewport);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, held_.glTexture);
  SetSampler0(held_.sampler);
  glBindFramebuffer(GL_FRAMEBUFFER, toWindow ? 0 : fbo_);
  flipY_ = toWindow;
  drawingHeld_ = true;
  const int64_t base = Stream(held_.vertices.data(), held_.vertices.size());
  if (base >= 0) DrawFrom(4, 6, vbo_, static_cast<size_t>(base), fixedLayouts_[1], held_.stride);
  drawingHeld_ = false;
  flipY_ = false;

  std::memcpy(rs_, rs, sizeof rs_);
  std::memcpy(matrices_, matrices, sizeof matrices_);
  textured_ = textured;
  program_ = program;
  ApplyFixedStates();
  SetViewport(viewport);
  SetTexture(0, texture);
  SetSampler0(sampler);
  Rebind();
  if (toWindow) {
    held_.live = true;
    held_.shown = true;
  }
}

// The spare texture at the target's size, made or remade as needed.
bool GLDevice::SpareFits(const Target& t) {
  if (spareTexture_ != 0 && spareWidth_ == t.width && spareHeight_ == t.height) return true;
  if (spareTexture_ == 0) {
    glGenTextures(1, &spareTexture_);
    glGenFramebuffers(1, &spareFbo_);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, spareTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[0]));
  glBindFramebuffer(GL_FRAMEBUFFER, spareFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spareTexture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  Rebind();
  spareWidth_ = complete ? t.width : 0;
  spareHeight_ = complete ? t.height : 0;
  return complete;
}

bool GLDevice::HandHeldTextureOver() {
  FreshTexture(held_.texture);
  const Target* t = FindTarget(held_.texture);
  if (t == nullptr || !SpareFits(*t)) return false;
  GLuint& slot = textures_[held_.texture - 1];
  std::swap(slot, spareTexture_);
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, spareFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spareTexture_, 0);
  Rebind();
  for (int32_t stage = 0; stage < kStages; ++stage) {
    if (stageTexture_[stage] != held_.texture) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    glBindTexture(GL_TEXTURE_2D, slot);
  }
  glActiveTexture(GL_TEXTURE0);
  held_.texture = 0;
  held_.glTexture = spareTexture_;
  if (held_.copyFrom != 0) held_.copyFrom = spareFbo_;
  return true;
}

void GLDevice::KeepHeldTexture() {
  FreshTexture(held_.texture);
  const Target* t = FindTarget(held_.texture);
  if (t == nullptr || !SpareFits(*t)) {
    DrawHeld(false);
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, spareFbo_);
  glBlitFramebuffer(0, 0, t->width, t->height, 0, 0, t->width, t->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Rebind();
  held_.texture = 0;
  held_.glTexture = spareTexture_;
  if (held_.copyFrom != 0) held_.copyFrom = spareFbo_;
}

void GLDevice::SetTransform(int32_t which, const float* m) {
  if (which < 0 || which > 2) return;
  std::memcpy(transforms_[which], m, sizeof transforms_[which]);
  std::memcpy(matrices_[which], m, sizeof matrices_[which]);
  Multiply(matrices_[3], matrices_[2], matrices_[0]);
  Multiply(matrices_[4], matrices_[3], matrices_[1]);
}

void GLDevice::SetViewport(const DeviceViewport& v) {
  viewport_ = v;
  ApplyViewport();
  glDepthRange(v.minZ, v.maxZ);
}

// The window's rows run bottom up: a viewport there is mirrored (the target has the window's size).
void GLDevice::ApplyViewport() {
  const DeviceViewport& v = viewport_;
  glViewport(v.x, InWindow() ? backHeight_ - v.y - v.height : v.y, v.width, v.height);
}

bool GLDevice::DirectFits(uint32_t texture) {
  if (!directPossible_ || !directAllowed_ || directPause_ > 0 || texture == 0) return false;
  const Target* t = FindTarget(texture);
  if (t == nullptr || t->width != backWidth_ || t->height != backHeight_) return false;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  return w == backWidth_ && h == backHeight_;
}

bool GLDevice::DirectDrawSafe(int32_t kind) const {
  if (kind < 4 || kind > 6 || program_ != 0) return false;
  if (rs_[kDevRS_ZEnable] != 0 || rs_[kDevRS_StencilEnable] != 0) return false;
  return rs_[kDevRS_CullMode] != 2 && rs_[kDevRS_CullMode] != 3 && rs_[kDevRS_FillMode] != 1 &&
         rs_[kDevRS_FillMode] != 2;
}

void GLDevice::ResolveDirect() {
  if (direct_ == 0 || !directNewer_) return;
  FlushColourClear(direct_);
  const Target* t = FindTarget(direct_);
  if (t == nullptr) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->fbo);
  glBlitFramebuffer(0, 0, t->width, t->height, 0, t->height, t->width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  directNewer_ = false;
  Rebind();
}

void GLDevice::EndDirect(int32_t pause) {
  if (pause > directPause_) directPause_ = pause;
  if (direct_ == 0) return;
  ResolveDirect();
  direct_ = 0;
  directNewer_ = false;
  Rebind();
}

bool GLDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  GLbitfield mask = 0;
  if ((flags & kDevClearTarget) != 0) mask |= GL_COLOR_BUFFER_BIT;
  if ((flags & kDevClearZBuffer) != 0) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & kDevClearStencil) != 0) mask |= GL_STENCIL_BUFFER_BIT;
  const GLbitfield depthStencil = mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (depthStencil != 0) {
    const DepthClear next{boundTarget_, depthStencil, viewport_, z, stencil};
    for (size_t i = 0; i < depthClears_.size(); ++i) {
      const DepthClear& waiting = depthClears_[i];
      if (waiting.target != boundTarget_) continue;
      // A later clear of the same parts and area makes the waiting one moot; anything else keeps
      // the order of the two.
      const bool same = waiting.mask == depthStencil && waiting.rect.x == viewport_.x &&
                        waiting.rect.y == viewport_.y && waiting.rect.width == viewport_.width &&
                        waiting.rect.height == viewport_.height;
      const DepthClear earlier = waiting;
      depthClears_.erase(depthClears_.begin() + static_cast<std::ptrdiff_t>(i));
      if (!same) ClearDepthNow(earlier);
      break;
    }
    depthClears_.push_back(next);
    mask &= ~depthStencil;
  }
  if (mask == 0) return true;
  const Target* bound = FindTarget(boundTarget_);
  const bool wholeTarget = bound != nullptr && (mask & GL_COLOR_BUFFER_BIT) != 0 && viewport_.x == 0 &&
                           viewport_.y == 0 && viewport_.width == bound->width && viewport_.height == bound->height;
  if (held_.live) {
    // A colour clear of the whole back buffer leaves nothing of the held pass to see.
    const bool whole = viewport_.x == 0 && viewport_.y == 0 && viewport_.width == backWidth_ &&
                       viewport_.height == backHeight_;
    if (boundTarget_ == 0 && whole && (mask & GL_COLOR_BUFFER_BIT) != 0) {
      held_.live = false;
      heldParked_ = false;
    } else if (boundTarget_ == 0) {
      DrawHeld(false);
    } else if (boundTarget_ == held_.texture) {
      if (wholeTarget && held_.texture == direct_ && directNewer_) {
        // The pass's pixels are only in the window, which this clear starts the next frame in.
        held_.texture = 0;
        held_.glTexture = 0;
        held_.copyFrom = 0;
        heldParked_ = true;
      } else if (!wholeTarget || !HandHeldTextureOver()) {
        KeepHeldTexture();
      }
    }
  }
  if (wholeTarget && direct_ == 0 && boundTarget_ == directCandidate_ && DirectFits(boundTarget_)) {
    direct_ = boundTarget_;
    Rebind();
  }
  if (InWindow()) directNewer_ = true;
  TargetWritten();
  const bool wholeBack = boundTarget_ == 0 && viewport_.x == 0 && viewport_.y == 0 &&
                         viewport_.width == backWidth_ && viewport_.height == backHeight_;
  if (wholeTarget || wholeBack) {
    // Waits for the target's first use, so that it and the drawing after it make one pass.
    DropColourClear(boundTarget_);
    ColourClear pending{boundTarget_, {}};
    ColourOf(argb, pending.colour);
    colourClears_.push_back(pending);
    return true;
  }
  FlushColourClear(boundTarget_);
  float c[4];
  ColourOf(argb, c);
  glClearColor(c[0], c[1], c[2], c[3]);
  // A clear covers the viewport and ignores the write masks.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport_.x, InWindow() ? backHeight_ - viewport_.y - viewport_.height : viewport_.y, viewport_.width,
            viewport_.height);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const uint32_t cw = rs_[kDevRS_ColourWriteEnable];
  glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
  return true;
}

// The states under which the default program gives what source-alpha blending over the target's
// waiting clear would: a clear to black with alpha 0 or 1, no lighting or fog (the colour stays the
// white of the vertices times a texel) and nearest sampling (texels are whole 255ths).
bool GLDevice::DrawsOverClear(float* clearAlpha) {
  if (UserProgramOf(program_) != nullptr || rs_[kDevRS_AlphaBlendEnable] == 0 || rs_[kDevRS_SrcBlend] != 5 ||
      rs_[kDevRS_DestBlend] != 6 || rs_[kDevRS_Lighting] != 0 || rs_[kDevRS_FogEnable] != 0) {
    return false;
  }
  if (textured_ && stageTexture_[0] != 0 && (sampler0_[0] != GL_NEAREST || sampler0_[1] != GL_NEAREST)) return false;
  for (const ColourClear& c : colourClears_) {
    if (c.target != boundTarget_) continue;
    if (c.colour[0] != 0 || c.colour[1] != 0 || c.colour[2] != 0 || (c.colour[3] != 0 && c.colour[3] != 1)) return false;
    *clearAlpha = c.colour[3];
    return true;
  }
  return false;
}

void GLDevice::FlushColourClear(uint32_t target) {
  for (size_t i = 0; i < colourClears_.size(); ++i) {
    if (colourClears_[i].target != target) continue;
    const ColourClear c = colourClears_[i];
    colourClears_.erase(colourClears_.begin() + static_cast<std::ptrdiff_t>(i));
    // Into the target's storage: the window for the one drawn there.
    if (c.target != 0 && c.target == direct_) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      const Target* t = FindTarget(c.target);
      glBindFramebuffer(GL_FRAMEBUFFER, t != nullptr ? t->fbo : fbo_);
    }
    glClearColor(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint32_t cw = rs_[kDevRS_ColourWriteEnable];
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    Rebind();
    return;
  }
}

void GLDevice::ClearDepthNow(const DepthClear& c) {
  glClearDepth(c.z);
  glClearStencil(static_cast<GLint>(c.stencil));
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFFFFFFFu);
  glEnable(GL_SCISSOR_TEST);
  glScissor(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
  // The target's own framebuffer even while it is drawn in the window (the window has no stencil).
  const Target* t = FindTarget(c.target);
  glBindFramebuffer(GL_FRAMEBUFFER, t != nullptr ? t->fbo : fbo_);
  glClear(c.mask);
  Rebind();
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(rs_[kDevRS_ZWriteEnable] != 0 ? GL_TRUE : GL_FALSE);
  glStencilMask(rs_[kDevRS_StencilWriteMask]);
}

bool GLDevice::Present() {
  if (directPause_ > 0) --directPause_;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (held_.live && !held_.shown && w == backWidth_ && h == backHeight_) {
    if (held_.copyFrom != 0 && held_.texture != 0 && held_.texture == direct_) {
      // The window already shows the target the pass copies.
      held_.shown = true;
      directCandidate_ = direct_;
      FlushColourClear(direct_);
      SDL_GL_SwapWindow(window);
      return glGetError() == GL_NO_ERROR;
    }
    EndDirect(0);
    DrawHeld(true);
    directCandidate_ = held_.copyFrom != 0 && held_.texture != 0 ? held_.texture : 0;
    SDL_GL_SwapWindow(window);
    return glGetError() == GL_NO_ERROR;
  }
  EndDirect(0);
  directCandidate_ = 0;
  DrawHeldIfLive();
  FlushColourClear(0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The window's framebuffer has its first row at the bottom: the one flip of the whole pipeline.
  const GLenum filter = w == backWidth_ && h == backHeight_ ? GL_NEAREST : GL_LINEAR;
  glBlitFramebuffer(0, 0, backWidth_, backHeight_, 0, h, w, 0, GL_COLOR_BUFFER_BIT, filter);
  Rebind();
  SDL_GL_SwapWindow(window);
  return glGetError() == GL_NO_ERROR;
}

bool GLDevice::Reset(const DevicePresentParams& params) {
  SDL_GL_SetSwapInterval(params.presentInterval != 0 ? 1 : 0);
  EndDirect(0);
  directCandidate_ = 0;
  held_.live = false;  // the new back buffer starts without it
  heldParked_ = false;
  DropColourClear(0);
  DropDepthClear(0);
  return MakeBackBuffer(params.backBufferWidth, params.backBufferHeight);
}

uint32_t GLDevice::CreateTexture(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[0]));
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &t);
    return 0;
  }
  for (size_t i = 0; i < textures_.size(); ++i) {
    if (textures_[i] == 0) {
      textures_[i] = t;
      return static_cast<uint32_t>(i + 1);
    }
  }
  textures_.push_back(t);
  return static_cast<uint32_t>(textures_.size());
}

bool GLDevice::UpdateTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height,
                             const uint32_t* pixels, int32_t pitchPixels) {
  const GLuint t = TextureId(texture);
  if (t == 0 || pixels == nullptr) return false;
  if (texture == cacheTexture_) cacheTexture_ = 0;
  if (held_.live && texture == held_.texture) KeepHeldTexture();
  if (texture == direct_) EndDirect(kDirectPause);
  FlushColourClear(texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitchPixels);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[0]));
  return glGetError() == GL_NO_ERROR;
}

void GLDevice::ReleaseTexture(uint32_t texture) {
  if (TextureId(texture) == 0) return;
  if (held_.live && texture == held_.texture && !HandHeldTextureOver()) KeepHeldTexture();
  if (texture == direct_) {
    direct_ = 0;  // what the window holds of it goes with it
    directNewer_ = false;
  }
  if (texture == directCandidate_) directCandidate_ = 0;
  DropColourClear(texture);
  const GLuint t = TextureId(texture);  // the spare one when the held pass took the texture
  if (texture == cacheTexture_) cacheTexture_ = 0;
  DropDepthClear(texture);
  if (texture == boundTarget_) {
    boundTarget_ = 0;
    Rebind();
  }
  for (size_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i].texture != texture) continue;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) == targets_[i].fbo) glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glDeleteFramebuffers(1, &targets_[i].fbo);
    glDeleteRenderbuffers(1, &targets_[i].depth);
    targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  for (uint32_t& s : stageTexture_) {
    if (s == texture) s = 0;
  }
  glDeleteTextures(1, &t);
  textures_[texture - 1] = 0;
}

void GLDevice::SetTexture(int32_t stage, uint32_t texture) {
  if (stage < 0 || stage >= kStages) return;
  stageTexture_[stage] = TextureId(texture) != 0 ? texture : 0;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
  glBindTexture(GL_TEXTURE_2D, TextureId(stageTexture_[stage]));
  glActiveTexture(GL_TEXTURE0);
}

uint32_t GLDevice::CreateRenderTarget(int32_t width, int32_t height) {
  const uint32_t texture = CreateTexture(width, height);
  if (texture == 0) return 0;
  Target target{texture, 0, 0, width, height};
  glGenFramebuffers(1, &target.fbo);
  glGenRenderbuffers(1, &target.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureId(texture), 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  targets_.push_back(target);
  if (!complete) {
    ReleaseTexture(texture);
    return 0;
  }
  return texture;
}

bool GLDevice::SetRenderTarget(int32_t index, uint32_t texture) {
  if (index != 0) return texture == 0;
  if (texture != 0 && FindTarget(texture) == nullptr) return false;
  boundTarget_ = texture;
  Rebind();
  return true;
}

void GLDevice::SetLight(int32_t index, const DeviceLight& light) { lights_[index & 7] = light; }

void GLDevice::LightEnable(int32_t index, bool on) { lightOn_[index & 7] = on; }

void GLDevice::UploadUniforms(const Program& p, bool matrices) {
  if (matrices) glUniformMatrix4fv(p.matrices, 5, GL_FALSE, &matrices_[0][0]);
  const float w = viewport_.width > 0 ? static_cast<float>(viewport_.width) : 1.0f;
  const float h = viewport_.height > 0 ? static_cast<float>(viewport_.height) : 1.0f;
  // Half a pixel right and down, less the tie shift up and left (clip units are 2 / size a pixel).
  const float tieX = windowTies_ ? windowTieX_ : tieShiftX_, tieY = windowTies_ ? windowTieY_ : tieShiftY_;
  glUniform2f(p.pixelCentre, (1.0f - 2.0f * tieX) / w, (2.0f * tieY - 1.0f) / h);
  const bool lighting = rs_[kDevRS_Lighting] != 0;
  glUniform1i(p.lighting, lighting ? 1 : 0);
  if (lighting) {
    float ambient[4];
    ColourOf(rs_[kDevRS_Ambient], ambient);
    glUniform4fv(p.ambient, 1, ambient);
    GLint on[8], type[8];
    float colour[8][4], position[8][3], direction[8][3], attenuation[8][4];
    for (int32_t i = 0; i < 8; ++i) {
      const DeviceLight& l = lights_[i];
      on[i] = lightOn_[i] ? 1 : 0;
      type[i] = l.type;
      std::memcpy(colour[i], l.diffuse, sizeof colour[i]);
      std::memcpy(position[i], l.position, sizeof position[i]);
      std::memcpy(direction[i], l.direction, sizeof direction[i]);
      attenuation[i][0] = l.attenuation[0];
      attenuation[i][1] = l.attenuation[1];
      attenuation[i][2] = l.attenuation[2];
      attenuation[i][3] = l.range;
    }
    glUniform1iv(p.lightOn, 8, on);
    glUniform1iv(p.lightType, 8, type);
    glUniform4fv(p.lightColour, 8, &colour[0][0]);
    glUniform3fv(p.lightPosition, 8, &position[0][0]);
    glUniform3fv(p.lightDirection, 8, &direction[0][0]);
    glUniform4fv(p.lightAttenuation, 8, &attenuation[0][0]);
  }
  glUniform1i(p.baseTexture, 0);
  glUniform1i(p.textured, textured_ && stageTexture_[0] != 0 ? 1 : 0);
  glUniform1i(p.alphaTest, rs_[kDevRS_AlphaTestEnable] != 0 ? 1 : 0);
  glUniform1i(p.alphaFunc, static_cast<GLint>(rs_[kDevRS_AlphaFunc]));
  glUniform1f(p.alphaRef, static_cast<float>(rs_[kDevRS_AlphaRef] & 0xFF));
  const bool fog = rs_[kDevRS_FogEnable] != 0;
  int32_t source = 0;
  if (fog) source = rs_[kDevRS_FogTableMode] != 0 ? 1 : rs_[kDevRS_FogVertexMode] != 0 ? 2 : 0;
  glUniform1i(p.fog, source != 0 ? 1 : 0);
  glUniform1i(p.fogSource, source);
  if (source != 0) {
    float c[4];
    ColourOf(rs_[kDevRS_FogColour], c);
    glUniform4fv(p.fogColour, 1, c);
    glUniform1f(p.fogStart, FloatOf(rs_[kDevRS_FogStart]));
    glUniform1f(p.fogEnd, FloatOf(rs_[kDevRS_FogEnd]));
  }
}

const Program* GLDevice::DefaultProgram() {
  uint32_t v = 0;
  if (rs_[kDevRS_ShadeMode] == 1) v |= kVariantFlat;
  if (rs_[kDevRS_Lighting] != 0) v |= kVariantLighting;
  if (rs_[kDevRS_FogEnable] != 0) {
    if (rs_[kDevRS_FogTableMode] != 0) v |= kVariantFogDepth;
    else if (rs_[kDevRS_FogVertexMode] != 0) v |= kVariantFogRange;
  }
  if (rs_[kDevRS_AlphaTestEnable] != 0) v |= kVariantAlphaTest;
  if ((textured_ && stageTexture_[0] != 0) || drawingHeld_) v |= kVariantTextured;
  if (flipY_) v |= kVariantFlipY;
  if (overClear_) v |= kVariantOverClear;
  Program& p = variants_[v];
  if (p.id == 0 && !variantFailed_[v]) {
    std::string error;
    if (!BuildProgram(v, &p, &error)) {
      variantFailed_[v] = true;
      std::fprintf(stderr, "%s\n", error.c_str());
    }
  }
  return p.id != 0 ? &p : nullptr;
}

void GLDevice::DrawPrimitiveUP(int32_t kind, int32_t vertexCount, uint32_t fvf, const void* vertices,
                               int32_t stride) {
  if (vertexCount < 1 || vertices == nullptr || stride < 16) return;
  if (TryHold(kind, vertexCount, fvf, vertices, stride)) return;
  BeforeDraw();
  const int64_t base = Stream(vertices, static_cast<size_t>(vertexCount) * static_cast<size_t>(stride));
  if (base < 0) return;
  const VertexLayout& layout = fvf == kDevFvfNormalColourTexture ? fixedLayouts_[2]
                               : fvf == kDevFvfColourTexture     ? fixedLayouts_[1]
                                                                 : fixedLayouts_[0];
  whiteQuad_ = kind == 4 && vertexCount == 6 && fvf != kDevFvfNormalColourTexture &&
               IsWhiteQuad(static_cast<const uint8_t*>(vertices), stride);
  DrawFrom(kind, vertexCount, vbo_, static_cast<size_t>(base), layout, stride);
  whiteQuad_ = false;
}

void GLDevice::DrawPrimitiveUPDecl(int32_t kind, int32_t vertexCount, uint32_t declaration, const void* vertices,
                                   int32_t stride) {
  const VertexLayout* layout = DeclarationOf(declaration);
  if (layout == nullptr || vertexCount < 1 || vertices == nullptr || stride < 1) return;
  BeforeDraw();
  const int64_t base = Stream(vertices, static_cast<size_t>(vertexCount) * static_cast<size_t>(stride));
  if (base < 0) return;
  DrawFrom(kind, vertexCount, vbo_, static_cast<size_t>(base), *layout, stride);
}

uint32_t GLDevice::CreateVertexDeclaration(const DeviceVertexElement* elements, int32_t count) {
  if (elements == nullptr || count < 0) return 0;
  VertexLayout layout = LayoutOf(elements, count);
  for (size_t i = 0; i < declarations_.size(); ++i) {
    if (!declarations_[i].live) {
      declarations_[i] = std::move(layout);
      return static_cast<uint32_t>(i + 1);
    }
  }
  declarations_.push_back(std::move(layout));
  return static_cast<uint32_t>(declarations_.size());
}

void GLDevice::ReleaseVertexDeclaration(uint32_t declaration) {
  if (DeclarationOf(declaration) != nullptr) declarations_[declaration - 1] = VertexLayout{};
}

uint32_t GLDevice::CreateVertexBuffer(int64_t bytes) {
  if (bytes < 0 || bytes > INT32_MAX) return 0;
  GLuint id = 0;
  glGenBuffers(1, &id);
  if (id == 0) return 0;
  glBindBuffer(GL_ARRAY_BUFFER, id);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  if (!ok) {
    glDeleteBuffers(1, &id);
    return 0;
  }
  const DeviceBuffer b{id, bytes};
  for (size_t i = 0; i < buffers_.size(); ++i) {
    if (buffers_[i].id == 0) {
      buffers_[i] = b;
      return static_cast<uint32_t>(i + 1);
    }
  }
  buffers_.push_back(b);
  return static_cast<uint32_t>(buffers_.size());
}

bool GLDevice::UploadVertexBuffer(uint32_t buffer, const void* bytes, int64_t size) {
  const DeviceBuffer* b = BufferOf(buffer);
  if (b == nullptr || size < 0 || size > b->bytes || (size > 0 && bytes == nullptr)) return false;
  glBindBuffer(GL_ARRAY_BUFFER, b->id);
  if (size > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), bytes);
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  return ok;
}

void GLDevice::ReleaseVertexBuffer(uint32_t buffer) {
  if (BufferOf(buffer) == nullptr) return;
  glDeleteBuffers(1, &buffers_[buffer - 1].id);
  buffers_[buffer - 1] = DeviceBuffer{0, 0};
}

void GLDevice::DrawVertexBuffer(int32_t kind, int32_t vertexCount, uint32_t buffer, uint32_t declaration,
                                int32_t stride) {
  const DeviceBuffer* b = BufferOf(buffer);
  const VertexLayout* layout = DeclarationOf(declaration);
  if (b == nullptr || layout == nullptr || vertexCount < 1 || stride < 1) return;
  // Never past the buffer's end.
  if (int64_t{vertexCount} * stride > b->bytes) vertexCount = static_cast<int32_t>(b->bytes / stride);
  BeforeDraw();
  DrawFrom(kind, vertexCount, b->id, 0, *layout, stride);
}

void GLDevice::DrawBufferOnly(uint32_t buffer, int32_t vertexCount, int32_t stride) {
  const DeviceBuffer* b = BufferOf(buffer);
  if (b == nullptr) return;
  BeforeDraw();
  DepthBeforeDraw();
  FlushColourClear(boundTarget_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, b->id);
  for (GLuint l = 0; l < kAttributeLocations; ++l) glDisableVertexAttribArray(l);
  glEnableVertexAttribArray(kAttrPosition);
  glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(kAttrColour);
  glVertexAttribPointer(kAttrColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
  glUseProgram(variants_[0].id);
  glDrawArrays(GL_TRIANGLES, 0, vertexCount);
}

int64_t GLDevice::Stream(const void* vertices, size_t bytes) {
  if (bytes > kStreamBytes) return -1;
  glBindVertexArray(vao_);
  if (streamOffset_ + bytes > kStreamBytes) {
    streamFences_[stream_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    stream_ = (stream_ + 1) % kStreams;
    if (GLsync& fence = streamFences_[stream_]; fence != nullptr) {
      GLenum waited = GL_TIMEOUT_EXPIRED;
      while (waited == GL_TIMEOUT_EXPIRED) {
        waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
      }
      glDeleteSync(fence);
      fence = nullptr;
    }
    vbo_ = streams_[stream_];
    streamOffset_ = 0;
    if (!streamStored_[stream_]) {
      glBindBuffer(GL_ARRAY_BUFFER, vbo_);
      glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
      streamStored_[stream_] = true;
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  void* dst = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(streamOffset_), static_cast<GLsizeiptr>(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (dst == nullptr) return -1;
  std::memcpy(dst, vertices, bytes);
  glUnmapBuffer(GL_ARRAY_BUFFER);
  const size_t base = streamOffset_;
  streamOffset_ += (bytes + 15) & ~size_t{15};
  return static_cast<int64_t>(base);
}

void GLDevice::DrawFrom(int32_t kind, int32_t count, GLuint buffer, size_t base, const VertexLayout& layout,
                        int32_t stride) {
  if (count < 1) return;
  if (InWindow() && !DirectDrawSafe(kind)) EndDirect(kDirectPause);
  // (The held pass saw to its own texture before binding its framebuffer.)
  float clearAlpha = 0;
  bool overClear = false;
  if (!drawingHeld_ && (!colourClears_.empty() || (direct_ != 0 && directNewer_))) {
    for (uint32_t texture : stageTexture_) FreshTexture(texture);
    // A blended quad over a whole clear to black needs nothing of what is under it: blending,
    // which reads every pixel back, is left off for it.
    overClear = whiteQuad_ && DrawsOverClear(&clearAlpha);
    FlushColourClear(boundTarget_);
  }
  TargetWritten();
  DepthBeforeDraw();
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const bool intoWindow = !drawingHeld_ && (InWindow() || measuringWindow_);
  if (InWindow()) directNewer_ = true;
  // Into the window the origin moves to the lower left rather than the programs mirroring rows:
  // the rasteriser then settles ties and interpolates exactly as in a render target.
  if (intoWindow) {
    windowTies_ = true;
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  }
  struct Restore {
    GLDevice* d;
    bool on;
    ~Restore() {
      if (!on) return;
      d->windowTies_ = false;
      glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    }
  } restore{this, intoWindow};

  // Points the attributes at the vertex `first` bytes into the buffer and every `step` bytes after
  // it, taking the colours from `colourFirst` on. What the layout lacks reads a constant: no normal,
  // an opaque white colour, texture coordinates 0.
  auto pointAttributes = [&](size_t first, size_t colourFirst, GLsizei step) {
    auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    for (GLuint l = 0; l < kAttributeLocations; ++l) glDisableVertexAttribArray(l);
    glVertexAttrib3f(kAttrNormal, 0, 0, 0);
    glVertexAttrib4f(kAttrColour, 1, 1, 1, 1);
    glVertexAttrib2f(kAttrTexture, 0, 0);
    for (const AttributeSlot& a : layout.slots) {
      glEnableVertexAttribArray(a.location);
      glVertexAttribPointer(a.location, a.size, a.type, a.normalised, step,
                            at((a.colour ? colourFirst : first) + a.offset));
    }
  };
  pointAttributes(0, 0, stride);
  const Program* uniforms = nullptr;
  if (UserProgram* user = UserProgramOf(program_)) {
    // A user program gets the default programs' values except the matrices, which the shader
    // layer writes into its registers.
    glUseProgram(user->id);
    UploadUniforms(user->builtin, false);
    UploadRegisters(user);
    uniforms = &user->builtin;
  } else {
    overClear_ = overClear;
    const Program* p = DefaultProgram();
    overClear_ = false;
    if (p == nullptr) return;
    glUseProgram(p->id);
    UploadUniforms(*p, true);
    if (overClear) glUniform1f(p->clearAlpha, clearAlpha);
    uniforms = p;
  }
  if (overClear) glDisable(GL_BLEND);
  glDrawArrays(PrimitiveMode(kind), 0, count);
  if (overClear) glEnable(GL_BLEND);
  if (kind != 2 && kind != 3) return;

  // Lines also draw their last pixel, which GL leaves out: each line's end vertex is drawn once more
  // as a point. The programs drop an end that the line already covered (one outside the diamond of
  // its pixel, which the line has crossed), so no pixel is drawn twice. A flat-shaded line has its
  // first vertex's colour throughout, its end pixel too.
  const bool flat = program_ == 0 && rs_[kDevRS_ShadeMode] == 1;
  const size_t s = static_cast<size_t>(stride);
  glUniform3f(uniforms->lineEnds, 1.0f, static_cast<float>(viewport_.width), static_cast<float>(viewport_.height));
  if (kind == 2) {
    pointAttributes(s, flat ? 0 : s, stride * 2);
    glDrawArrays(GL_POINTS, 0, count / 2);
  } else {
    const size_t last = static_cast<size_t>(count - 1) * s;
    pointAttributes(last, flat ? last - s : last, stride);
    glDrawArrays(GL_POINTS, 0, 1);
  }
  glUniform3f(uniforms->lineEnds, 0.0f, 0.0f, 0.0f);
}

bool GLDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > backWidth_ || y + height > backHeight_) return false;
  DrawHeldIfLive();
  FlushColourClear(0);
  glFinish();  // as for a target's pixels
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  return glGetError() == GL_NO_ERROR;
}

bool GLDevice::ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  const Target* t = FindTarget(texture);
  if (t == nullptr || out == nullptr || x < 0 || y < 0 || width < 1 || height < 1 || x > t->width - width ||
      y > t->height - height) {
    return false;
  }
  FreshTexture(texture);
  // One read of the whole target serves every pixel query until it is drawn into again.
  if (cacheTexture_ != texture) {
    cache_.resize(static_cast<size_t>(t->width) * static_cast<size_t>(t->height));
    // The software renderer can hand back a target's pixels before drawing queued into it ends.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    glReadPixels(0, 0, t->width, t->height, GL_BGRA, GL_UNSIGNED_BYTE, cache_.data());
    Rebind();
    if (glGetError() != GL_NO_ERROR) return false;
    cacheTexture_ = texture;
  }
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t* src = cache_.data() + static_cast<size_t>(y + row) * static_cast<size_t>(t->width) + x;
    std::memcpy(out + static_cast<size_t>(row) * static_cast<size_t>(width), src, static_cast<size_t>(width) * 4);
  }
  return true;
}

bool GLDevice::CopyTextureRect(uint32_t dst, int32_t dx, int32_t dy, uint32_t src, int32_t sx, int32_t sy,
                               int32_t width, int32_t height) {
  const Target* d = FindTarget(dst);
  const Target* s = FindTarget(src);
  if (d == nullptr || s == nullptr || width < 1 || height < 1 || dx < 0 || dy < 0 || sx < 0 || sy < 0 ||
      dx > d->width - width || dy > d->height - height || sx > s->width - width || sy > s->height - height) {
    return false;
  }
  if (dst == cacheTexture_) cacheTexture_ = 0;
  if (held_.live && dst == held_.texture) KeepHeldTexture();
  FreshTexture(src);
  if (dst == direct_) EndDirect(kDirectPause);
  FlushColourClear(dst);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
  glBlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  Rebind();
  return glGetError() == GL_NO_ERROR;
}

uint32_t GLDevice::CreateShaderProgram(const char* vertexText, const char* fragmentText, DeviceShaderError* error) {
  DeviceShaderError failure;
  const std::string vertex = GLShaderText_Prepare(vertexText, false);
  const std::string fragment = GLShaderText_Prepare(fragmentText, true);
  const GLuint vs = CompileUserStage(GL_VERTEX_SHADER, vertex, &failure.text);
  GLuint fs = 0;
  if (vs != 0) {
    fs = CompileUserStage(GL_FRAGMENT_SHADER, fragment, &failure.text);
    failure.fragment = true;
  }
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    if (error != nullptr) *error = failure;
    return 0;
  }
  UserProgram p;
  p.id = glCreateProgram();
  glAttachShader(p.id, vs);
  glAttachShader(p.id, fs);
  BindAttributeNames(p.id);
  glLinkProgram(p.id);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    glDeleteProgram(p.id);
    if (error != nullptr) *error = DeviceShaderError{log[0] != '\0' ? log : "link failed\n", true};
    return 0;
  }
  p.builtin.id = p.id;
  LookUpLocations(&p.builtin);
  ListUniforms(&p, vertex);
  for (size_t i = 0; i < programs_.size(); ++i) {
    if (programs_[i].id == 0) {
      programs_[i] = std::move(p);
      return static_cast<uint32_t>(i + 1);
    }
  }
  programs_.push_back(std::move(p));
  return static_cast<uint32_t>(programs_.size());
}

void GLDevice::ReleaseShaderProgram(uint32_t program) {
  UserProgram* p = UserProgramOf(program);
  if (p == nullptr) return;
  glDeleteProgram(p->id);
  *p = UserProgram{};
  if (program_ == program) program_ = 0;
}

bool GLDevice::GetShaderUniform(uint32_t program, uint32_t index, DeviceUniformDesc* out) {
  const UserProgram* p = UserProgramOf(program);
  if (p == nullptr || index >= p->uniforms.size() || out == nullptr) return false;
  *out = p->uniforms[index].desc;
  return true;
}

void GLDevice::WriteRegisters(uint32_t first, const void* values, uint32_t count, bool ints) {
  UserProgram* p = UserProgramOf(program_);
  const uint32_t registers = p != nullptr ? static_cast<uint32_t>(p->isInt.size()) : 0;
  if (values == nullptr || first >= registers) return;
  count = std::min(count, registers - first);
  std::memcpy(&p->words[static_cast<size_t>(first) * 4], values, static_cast<size_t>(count) * 16);
  std::fill(p->isInt.begin() + first, p->isInt.begin() + first + count, ints ? 1 : 0);
  for (UserUniform& u : p->uniforms) {
    if (u.desc.type == kDevUniformSampler) continue;
    if (u.desc.registerIndex < first + count && first < u.desc.registerIndex + u.desc.registerCount) u.dirty = true;
  }
}

void GLDevice::SetShaderConstantB(bool, uint32_t first, const int32_t* values, uint32_t count) {
  if (values == nullptr) return;
  // A boolean register holds one value.
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t reg[4] = {values[i] != 0 ? 1 : 0, 0, 0, 0};
    WriteRegisters(first + i, reg, 1, true);
  }
}

bool g_contextMade = false;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The GL driver keeps allocations until the process ends and is unloaded before the leak check
// runs, so the check cannot tell its blocks from ours: it is off once a context was made.
extern "C" int __lsan_is_turned_off() { return g_contextMade ? 1 : 0; }
#endif

GfxDevice* GLDevice_Create(const GLDeviceDesc& desc, std::string* error) {
  g_contextMade = true;
  auto* device = new GLDevice();
  if (!device->Init(desc, error)) {
    delete device;
    return nullptr;
  }
  return device;
}

void GLDevice_Destroy(GfxDevice* device) { delete device; }

std::string GLDevice_RendererName(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr ? gl->renderer : std::string();
}

std::string GLDevice_VendorName(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr ? gl->vendor : std::string();
}

void GLDevice_SwapWindowOnly(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) SDL_GL_SwapWindow(gl->window);
}

void GLDevice_DrawBufferOnly(GfxDevice* device, uint32_t buffer, int32_t vertexCount, int32_t stride) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) gl->DrawBufferOnly(buffer, vertexCount, stride);
}

void GLDevice_Finish(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) gl->Finish();
}

void GLDevice_AllowDirectDrawing(GfxDevice* device, bool on) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  if (gl != nullptr) gl->AllowDirect(on);
}

bool GLDevice_CanDrawDirect(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr && gl->DirectPossible();
}

bool GLDevice_DrawingDirect(GfxDevice* device) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr && gl->DrawingDirect();
}

bool GLDevice_ReadWindow(GfxDevice* device, int32_t width, int32_t height, uint32_t* out) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr && out != nullptr && width > 0 && height > 0 && gl->ReadWindow(width, height, out);
}
