// The default programs by variant and their uniforms; user shader programs, their uniform list and
// constant registers.
#include "platform/gl_program_cache.h"

#include <cstring>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gl_shader_text.h"

namespace gldevice {

// ---------------------------------------------------------------------------------------------
// The default programs: the fixed pipeline the engine was written against (texture times vertex
// colour, alpha test, fog, eight lights, flat or smooth shading). Matrices arrive row-major for row
// vectors, which GLSL reads as the transpose: M * v. Each mix of the switched-on features is its own
// program, built on first use, so a draw runs only the work its states ask for: the texts below are
// specialised by the defines FLAT, LIGHTING, FOG_SOURCE (1 depth, 2 range), ALPHA_TEST, TEXTURED,
// OVER_CLEAR (a quad blended over a waiting clear to black, worked out in the program with blending
// off) and SAMPLE_SHIFT (attributes read off the pixel centre, only where the shift is not zero: a
// software rasteriser pays for the offset reads on every fragment of a sprite).


const char* const kVertexShader = R"(#version 330 core
in vec3 in_Position;
in vec3 in_Normal;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 rz_Matrices[5];
uniform vec2 rz_PixelCentre;
uniform vec3 rz_LineEnds;
uniform bool rz_FlipY;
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
  // Rows mirrored in clip space, for a clip origin at the other corner.
  if (rz_FlipY) gl_Position.y = -gl_Position.y;
}
)";

// The steps run in a fixed order: texture, alpha test, fog, then the blend over a clear. The alpha
// test so sees the texture's alpha times the colour's, and fog leaves alpha alone. The test works
// in whole steps of 255, so rz_AlphaRef is on that scale: alpha 0.5 becomes floor(127.5 + 0.5) =
// 128, which passes function 7 against 128 and fails function 5. Function numbers outside 1 to 7
// pass. The extension is enabled, not required: without it AT_SAMPLE reads the plain value.
const char* const kFragmentShader = R"(#version 330 core
#extension GL_ARB_gpu_shader5 : enable
uniform sampler2D rz_BaseTexture;
uniform int rz_AlphaFunc;
uniform float rz_AlphaRef;
uniform vec4 rz_FogColour;
uniform float rz_FogStart;
uniform float rz_FogEnd;
uniform float rz_ClearAlpha;
uniform vec2 rz_SampleShift;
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
// Attributes are read where they were before rows were mirrored rather than shifted (see
// UploadUniforms): a step of the sub-pixel grid away from the pixel centre. Never for points and
// lines, which have no shift and nothing to read off the centre.
#if defined(SAMPLE_SHIFT) && defined(GL_ARB_gpu_shader5)
#define AT_SAMPLE(v) interpolateAtOffset(v, rz_SampleShift)
#else
#define AT_SAMPLE(v) v
#endif
void main() {
#ifdef FLAT
  vec4 c = v_Colour;
#else
  vec4 c = AT_SAMPLE(v_Colour);
#endif
#ifdef TEXTURED
  c *= texture(rz_BaseTexture, AT_SAMPLE(v_TextureCoord));
#endif
#ifdef ALPHA_TEST
  if (!Compare(rz_AlphaFunc, floor(c.a * 255.0 + 0.5), rz_AlphaRef)) discard;
#endif
#if FOG_SOURCE != 0
  float f = clamp((rz_FogEnd - AT_SAMPLE(v_FogDepth)) / (rz_FogEnd - rz_FogStart), 0.0, 1.0);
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


namespace {

// Works on a linked program, a default variant or a user's. A name the program does not have, or
// that the linker dropped as unused, gives -1, and GL ignores uniform calls on -1, so the same set
// of locations can be filled in whatever the program declares.
void LookUpLocations(Program* p) {
  const GLuint id = p->id;
  p->matrices = glGetUniformLocation(id, "rz_Matrices");
  p->pixelCentre = glGetUniformLocation(id, "rz_PixelCentre");
  // The default texts do not declare this switch, nor rz_FogSource, rz_Textured, rz_AlphaTest and
  // rz_Fog below: there the variant's defines decide. These locations can be other than -1 just
  // for a user program that declares the names.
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
  p->flipY = glGetUniformLocation(id, "rz_FlipY");
  p->sampleShift = glGetUniformLocation(id, "rz_SampleShift");
  p->clearAlpha = glGetUniformLocation(id, "rz_ClearAlpha");
}

// Turns one of the two texts above into a shader for the variant. Both stages of a program must be
// given the same variant, since the defines and SHADE decide which varyings exist and how they are
// interpolated, and the two sides have to agree. The caller owns the shader returned; 0 means
// failure, with the log in error.
GLuint CompileStage(GLenum kind, const char* text, uint32_t variant, std::string* error) {
  std::string source = text;
  const bool flat = (variant & kVariantFlat) != 0;
  // The six characters replaced include the space after SHADE. Neither replacement contains the
  // word again, so the search comes to an end.
  for (size_t p; (p = source.find("SHADE ")) != std::string::npos;) source.replace(p, 6, flat ? "flat " : "");
  std::string defines = "#define FOG_SOURCE ";
  // FOG_SOURCE is defined for every variant, as 0 without fog, because the texts compare its value
  // rather than ask whether it exists. If both fog bits are set, depth wins.
  defines += (variant & kVariantFogDepth) != 0 ? "1\n" : (variant & kVariantFogRange) != 0 ? "2\n" : "0\n";
  if (flat) defines += "#define FLAT\n";
  if ((variant & kVariantLighting) != 0) defines += "#define LIGHTING\n";
  if ((variant & kVariantAlphaTest) != 0) defines += "#define ALPHA_TEST\n";
  if ((variant & kVariantTextured) != 0) defines += "#define TEXTURED\n";
  if ((variant & kVariantOverClear) != 0) defines += "#define OVER_CLEAR\n";
  if ((variant & kVariantSampleShift) != 0) defines += "#define SAMPLE_SHIFT\n";
  // GLSL wants #version ahead of everything but comments and blank space, so the defines go in
  // after the first line break. The text must therefore keep #version on its first line.
  source.insert(source.find('\n') + 1, defines);
  // Points into source, which must not change from here until glShaderSource has taken its copy.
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

// Compiles and links one variant into p. On success p holds the program and its locations; on
// failure error says why and p->id is not left naming a program, which the callers read as not
// built.
bool BuildProgram(uint32_t variant, Program* p, std::string* error) {
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, kVertexShader, variant, error);
  // The fragment stage is skipped after a vertex failure, so error keeps the vertex stage's log.
  const GLuint fs = vs != 0 ? CompileStage(GL_FRAGMENT_SHADER, kFragmentShader, variant, error) : 0;
  if (vs == 0 || fs == 0) {
    // Just the vertex shader can be left over here: the fragment stage is not tried without it.
    if (vs != 0) glDeleteShader(vs);
    return false;
  }
  p->id = glCreateProgram();
  glAttachShader(p->id, vs);
  glAttachShader(p->id, fs);
  // Attribute locations take effect at the next link, so these calls have to come before
  // glLinkProgram.
  glBindAttribLocation(p->id, kAttrPosition, "in_Position");
  glBindAttribLocation(p->id, kAttrNormal, "in_Normal");
  glBindAttribLocation(p->id, kAttrColour, "in_Colour");
  glBindAttribLocation(p->id, kAttrTexture, "in_TextureCoord");
  glLinkProgram(p->id);
  // The shaders are still attached, so GL only marks them now and frees them together with the
  // program. This way neither the success nor the failure path has to delete them later.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(p->id, sizeof log, nullptr, log);
    *error = std::string("default shader link: ") + log;
    glDeleteProgram(p->id);
    // Default and BuildNow take a non-zero id for a finished program, so the deleted one's name
    // must not stay here.
    p->id = 0;
    return false;
  }
  LookUpLocations(p);
  return true;
}

// Fixes where a user program finds its vertex inputs; must run before the link. Names the program
// does not use do no harm. Together the names fill locations 0 to 15, and 16 is the number of
// attributes GL guarantees, so there is no room for another on every driver.
void BindAttributeNames(GLuint program) {
  glBindAttribLocation(program, 0, "in_Position");
  glBindAttribLocation(program, 1, "in_Normal");
  glBindAttribLocation(program, 2, "in_Colour");
  glBindAttribLocation(program, 3, "in_TextureCoord");
  char name[32];
  // The numbered sets follow the plain one at 3: in_TextureCoord1 goes to 4, and in_TextureCoord7
  // to 10, just before in_Colour1.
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

// How a GLSL type lies in the constant registers: columns is the number of values used in a
// register, rows the number of registers one array element takes.
struct UniformShape {
  GLenum glType;
  uint32_t type, uniformClass, columns, rows;
};

// A type missing from this table, such as an unsigned integer, is left out of a program's uniform
// list and gets no registers. A new float matrix type also needs its case in UploadRegisters,
// whose default branch sends integers.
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

// Null for a type the table lacks; ListUniforms then passes over the uniform.
const UniformShape* ShapeOf(GLenum glType) {
  for (const UniformShape& s : kShapes) {
    if (s.glType == glType) return &s;
  }
  return nullptr;
}

// Compiles a user's text as it is given, without variant defines. On failure it returns 0 and log
// is sure to hold some text, even when the driver gives none.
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
  // The driver may report a length of 0; one byte at least keeps the buffer valid and terminated.
  std::string text2(static_cast<size_t>(std::max(length, 1)), '\0');
  // GL's length counts the closing null, so the buffer ends in one that must not become part of
  // the message; log is therefore filled from the C string.
  glGetShaderInfoLog(shader, length, nullptr, text2.data());
  *log = text2.c_str();
  if (log->empty()) *log = "compilation failed\n";
  glDeleteShader(shader);
  return 0;
}

// Lists the active uniforms outside blocks, sorted by name, with their registers and units.
void ListUniforms(UserProgram* p, const std::string& vertexText) {
  // GL counts the uniforms the linker kept, so one that is declared but unused does not show up
  // here and takes no registers.
  GLint count = 0;
  glGetProgramiv(p->id, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum glType = 0;
    glGetActiveUniform(p->id, static_cast<GLuint>(i), sizeof name, &length, &size, &glType, name);
    const GLuint index = static_cast<GLuint>(i);
    // GL gives -1 for a uniform outside any block. Those inside a block are fed from buffers and
    // cannot be set by glUniform calls, so they are passed over below.
    GLint block = -1;
    glGetActiveUniformsiv(p->id, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
    const UniformShape* shape = ShapeOf(glType);
    if (block != -1 || shape == nullptr || std::strncmp(name, "gl_", 3) == 0) continue;
    std::string plain = name;
    // GL names an array by its first element. The ending is cut so that the list shows the plain
    // name: "bones[0]" becomes "bones", and "lights[0].pos" stays as it is.
    if (plain.size() > 3 && plain.compare(plain.size() - 3, 3, "[0]") == 0) plain.resize(plain.size() - 3);
    UserUniform u;
    u.desc.name = plain;
    u.desc.type = shape->type;
    u.desc.uniformClass = shape->uniformClass;
    u.desc.columns = shape->columns;
    u.desc.rows = shape->rows;
    u.desc.elements = static_cast<uint32_t>(std::max(size, 1));
    // The packed size, without the padding of registers: a mat4x3 array of 2 has 4 * 3 * 2 * 4 =
    // 96 bytes, a vec2 has 8 though its register takes 16.
    u.desc.bytes = shape->columns * shape->rows * u.desc.elements * 4;
    // The text declares a struct or array under its base name, so "lights[0].pos" is looked up as
    // "lights". A name without bracket or dot is looked up whole.
    u.desc.vertex = GLShaderText_Uses(vertexText, plain.substr(0, plain.find_first_of("[.")));
    u.location = glGetUniformLocation(p->id, plain.c_str());
    u.glType = glType;
    p->uniforms.push_back(std::move(u));
  }
  // Registers and units are handed out in list order, so the sort must come first: it makes the
  // layout depend on the names and not on the order the driver reports.
  std::sort(p->uniforms.begin(), p->uniforms.end(),
            [](const UserUniform& a, const UserUniform& b) { return a.desc.name < b.desc.name; });
  uint32_t registers = 0;
  // Unit 0 is kept for rz_BaseTexture; other samplers count up from 1, whether or not the program
  // has that one.
  uint32_t unit = 1;
  // The glUniform calls below write to the program in use.
  glUseProgram(p->id);
  for (UserUniform& u : p->uniforms) {
    if (u.desc.type == kDevUniformSampler) {
      const uint32_t first = u.desc.name == "rz_BaseTexture" ? 0 : unit;
      if (first != 0) unit += u.desc.elements;
      u.desc.registerIndex = first;
      u.desc.registerCount = u.desc.elements;
      std::vector<GLint> units(u.desc.elements);
      // An array of samplers gets units in a row: 3 elements starting at unit 2 read units 2, 3
      // and 4.
      for (uint32_t e = 0; e < u.desc.elements; ++e) units[e] = static_cast<GLint>(first + e);
      glUniform1iv(u.location, static_cast<GLsizei>(units.size()), units.data());
      // A sampler's registerIndex is a texture unit, so it must not advance the count of constant
      // registers.
      continue;
    }
    u.desc.registerIndex = registers;
    // With float a[2] and mat4 b, a takes registers 0 and 1, b takes 2 to 5, and the program ends
    // up with 6 registers, or 24 words.
    u.desc.registerCount = u.desc.rows * u.desc.elements;
    registers += u.desc.registerCount;
  }
  // No program is in use after this, so a caller that had one bound must bind it again before
  // drawing.
  glUseProgram(0);
  // Registers start at zero, as GL's own uniforms do after a link. words holds four entries a
  // register, isInt one, and WriteRegisters takes the number of registers from isInt.
  p->words.assign(static_cast<size_t>(registers) * 4, 0);
  p->isInt.assign(registers, 0);
}

}  // namespace

// Sends the registers of the uniforms written since the last draw.
void UploadRegisters(UserProgram* p) {
  // The program must be in use already, as the glUniform calls go to the current one. Both vectors
  // are kept across the loop to reuse their memory.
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
      // Words past the type's columns are skipped: a vec2 array of 2 starting at register 0 sends
      // words 0, 1, 4 and 5.
      for (uint32_t c = 0; c < d.columns; ++c) {
        const uint32_t word = p->words[static_cast<size_t>(reg) * 4 + c];
        // The flag belongs to the register's last write, not to the uniform's type, so either kind
        // of value can reach either kind of uniform. An integer 3 written for a float uniform is
        // sent as 3.0.
        const bool written = p->isInt[reg] != 0;
        const float asFloat = written ? static_cast<float>(static_cast<int32_t>(word)) : FloatOf(word);
        if (floats) {
          f.push_back(asFloat);
        } else {
          // A float is cut towards zero, 2.9 to 2 and -2.9 to -2. NaN, infinities and magnitudes
          // from 2^31 up have no defined conversion in C++, so they are given INT32_MIN instead.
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
    // The count passed is array elements, not registers: GL works out each element's size from the
    // call.
    switch (u.glType) {
      case GL_FLOAT: glUniform1fv(loc, e, f.data()); break;
      case GL_FLOAT_VEC2: glUniform2fv(loc, e, f.data()); break;
      case GL_FLOAT_VEC3: glUniform3fv(loc, e, f.data()); break;
      case GL_FLOAT_VEC4: glUniform4fv(loc, e, f.data()); break;
      // GL_TRUE has GL transpose the data, since f holds a matrix row by row and GL stores
      // columns. A mat2x3 arrives as three rows of two values.
      case GL_FLOAT_MAT2: glUniformMatrix2fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT3: glUniformMatrix3fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT4: glUniformMatrix4fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT2x3: glUniformMatrix2x3fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT2x4: glUniformMatrix2x4fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT3x2: glUniformMatrix3x2fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT4x2: glUniformMatrix4x2fv(loc, e, GL_TRUE, f.data()); break;
      case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(loc, e, GL_TRUE, f.data()); break;
      // The int and bool types end up here, told apart by width alone, as n already holds bools as
      // 0 or 1.
      default:
        if (d.columns == 1) glUniform1iv(loc, e, n.data());
        else if (d.columns == 2) glUniform2iv(loc, e, n.data());
        else if (d.columns == 3) glUniform3iv(loc, e, n.data());
        else glUniform4iv(loc, e, n.data());
        break;
    }
  }
}

// Builds a user program from two texts and returns its handle, the slot's index plus one, so that
// 0 can mean failure. Nothing is stored in programs_ until the link has succeeded, and error may
// be null.
uint32_t GLProgramCache::Create(const char* vertexText, const char* fragmentText, DeviceShaderError* error) {
  DeviceShaderError failure;
  const std::string vertex = GLShaderText_Prepare(vertexText, false);
  const std::string fragment = GLShaderText_Prepare(fragmentText, true);
  const GLuint vs = CompileUserStage(GL_VERTEX_SHADER, vertex, &failure.text);
  GLuint fs = 0;
  if (vs != 0) {
    fs = CompileUserStage(GL_FRAGMENT_SHADER, fragment, &failure.text);
    // Set before the result is known, which is harmless: failure is read just when a stage failed,
    // and with a working vertex stage that must be this one.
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
  // builtin shares the program's id and does not own a second one, so deleting p.id once is
  // enough.
  p.builtin.id = p.id;
  LookUpLocations(&p.builtin);
  // Takes the prepared vertex text, the one that was compiled, to tell which uniforms the vertex
  // stage mentions.
  ListUniforms(&p, vertex);
  // Slots emptied by Release are filled first, so the handle of a released program can later name
  // a new one. Holders must drop a handle when they release it.
  for (size_t i = 0; i < programs_.size(); ++i) {
    if (programs_[i].id == 0) {
      programs_[i] = std::move(p);
      return static_cast<uint32_t>(i + 1);
    }
  }
  // Growing the vector may move its elements, so a pointer to a stored program must not be kept
  // across Create.
  programs_.push_back(std::move(p));
  return static_cast<uint32_t>(programs_.size());
}

// A handle that Find does not know is ignored. Emptying the slot instead of erasing it keeps the
// other handles valid, since they are positions in programs_.
void GLProgramCache::Release(uint32_t program) {
  UserProgram* p = Find(program);
  if (p == nullptr) return;
  glDeleteProgram(p->id);
  *p = UserProgram{};
}

// index counts through the list sorted by name, so a caller can go up from 0 until this returns
// false. out is left untouched then.
bool GLProgramCache::Uniform(uint32_t program, uint32_t index, DeviceUniformDesc* out) {
  const UserProgram* p = Find(program);
  if (p == nullptr || index >= p->uniforms.size() || out == nullptr) return false;
  *out = p->uniforms[index].desc;
  return true;
}

// first and count are in registers of four 32-bit words, so values must hold 16 bytes for each one
// copied. Nothing reaches GL here: the words are kept and the uniforms marked for UploadRegisters.
void GLProgramCache::WriteRegisters(uint32_t program, uint32_t first, const void* values, uint32_t count,
                                    bool ints) {
  UserProgram* p = Find(program);
  // An unknown program counts as having no registers, so the test below turns away any first.
  const uint32_t registers = p != nullptr ? static_cast<uint32_t>(p->isInt.size()) : 0;
  if (values == nullptr || first >= registers) return;
  // The part past the end is dropped: with 6 registers, 8 written from 4 become 2. The subtraction
  // cannot wrap, as first is below registers here.
  count = std::min(count, registers - first);
  std::memcpy(&p->words[static_cast<size_t>(first) * 4], values, static_cast<size_t>(count) * 16);
  std::fill(p->isInt.begin() + first, p->isInt.begin() + first + count, ints ? 1 : 0);
  for (UserUniform& u : p->uniforms) {
    // A sampler's registerIndex is a texture unit, and comparing it with registers would mark it
    // by accident.
    if (u.desc.type == kDevUniformSampler) continue;
    // Marks a uniform when the two half-open ranges overlap. Writing registers 3 and 4 touches a
    // mat4 at 4 to 7 (4 < 5 and 3 < 8) but not one that ends before 3.
    if (u.desc.registerIndex < first + count && first < u.desc.registerIndex + u.desc.registerCount) u.dirty = true;
  }
}

// v must be a valid index into variants_. Null means the variant could not be built; the failure
// is remembered, so later draws neither compile it again nor repeat the message.
const Program* GLProgramCache::Default(uint32_t v) {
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

// Builds a variant ahead of its first draw and hands the error to the caller instead of printing
// it, so error must not be null. Unlike Default it tries again after an earlier failure, and a
// success then serves Default too, which goes by the id.
bool GLProgramCache::BuildNow(uint32_t variant, std::string* error) {
  Program& p = variants_[variant];
  if (p.id != 0) return true;
  if (BuildProgram(variant, &p, error)) return true;
  variantFailed_[variant] = true;
  return false;
}

// Needs the GL context to be current still. The ids stay in the tables, so the cache must not be
// used afterwards.
void GLProgramCache::DeleteAll() {
  for (const UserProgram& p : programs_) {
    if (p.id != 0) glDeleteProgram(p.id);
  }
  for (const Program& p : variants_) {
    if (p.id != 0) glDeleteProgram(p.id);
  }
}

}  // namespace gldevice
