/*
 * Draws textured quads straight into the window's framebuffer through one streaming vertex buffer.
 * GLPlain_Init must succeed on the current context first, because it stores the window, programs,
 * vertex array and buffer that the later frames share as globals. A frame then runs in a fixed
 * order: Save, BeginFrame, quads gathered in g_vertices, DrawVertices, swap, Restore. Positions
 * are in window pixels with y running down from the top left corner, and the vertex shader turns
 * them into clip space.
 */
#include "platform/gl_plain_frame.h"

#include "platform/gl_device.h"

#include <SDL2/SDL.h>

// Must come before the include: glcorearb.h declares the GL functions themselves only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <vector>

namespace {

// u_Scale is (2 / width, -2 / height), so pixel (0, 0) lands on (-1, 1), the top left. In a 640 x
// 480 window, pixel (320, 240) gives (1, -1) + (-1, 1) = (0, 0), the middle.
const char* const kVertex = R"(#version 330 core
in vec2 in_Position;
in vec2 in_TextureCoord;
in vec4 in_Colour;
uniform vec2 u_Scale;
out vec2 v_TextureCoord;
out vec4 v_Colour;
void main() {
  gl_Position = vec4(in_Position * u_Scale + vec2(-1.0, 1.0), 0.0, 1.0);
  v_TextureCoord = in_TextureCoord;
  v_Colour = in_Colour;
}
)";

const char* const kFragment = R"(#version 330 core
uniform sampler2D u_Texture;
in vec2 v_TextureCoord;
in vec4 v_Colour;
out vec4 out_Colour;
void main() { out_Colour = texture(u_Texture, v_TextureCoord) * v_Colour; }
)";

// The key colour's index picks the colour: blue counts one, red two.
const char* const kPaletteFragment = R"(#version 330 core
uniform sampler2D u_Texture;
uniform vec3 u_Palette[4];
in vec2 v_TextureCoord;
in vec4 v_Colour;
out vec4 out_Colour;
void main() {
  vec4 key = texture(u_Texture, v_TextureCoord);
  int index = int(key.b + 0.5) + 2 * int(key.r + 0.5);
  out_Colour = vec4(u_Palette[index], 1.0);
}
)";

// Sent to GL as raw bytes, 20 a vertex: position at 0, texture coordinate at 8, colour at 16.
// GLPlain_Init spells these offsets out as numbers, so a change here needs one there.
struct Vertex {
  float x, y, u, v;
  uint32_t colour;
};

SDL_Window* g_window = nullptr;
// The context the objects below belong to: a new one (a harness started again) has none of them.
SDL_GLContext g_context = nullptr;
GLuint g_program = 0, g_vao = 0, g_vbo = 0, g_paletteProgram = 0;
GLint g_scale = -1, g_paletteScale = -1, g_palette = -1;
std::vector<Vertex> g_vertices;

// The device's bindings, put back after each frame.
struct Saved {
  GLint drawFbo, readFbo, vao, buffer, program, texture, sampler, activeTexture, viewport[4];
  GLboolean blend;
  GLint srcRgb, dstRgb, srcAlpha, dstAlpha;
};

// Goes with Restore: whatever a frame newly changes and the device relies on has to be added to
// both.
Saved Save() {
  Saved s{};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFbo);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFbo);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.buffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  // The texture and sampler queries answer for the active unit, and the frames draw with unit 0.
  // The device's own active unit is therefore read first, then unit 0 selected; it stays selected
  // on return.
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
  glGetIntegerv(GL_SAMPLER_BINDING, &s.sampler);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  s.blend = glIsEnabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.srcRgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.dstRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.srcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.dstAlpha);
  return s;
}

void Restore(const Saved& s) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(s.drawFbo));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(s.readFbo));
  glBindVertexArray(static_cast<GLuint>(s.vao));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.buffer));
  glUseProgram(static_cast<GLuint>(s.program));
  // Expects unit 0 still active, as Save and DrawVertices leave it. The device's unit comes back
  // only after both bindings, or the texture would land on the wrong unit.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
  glBindSampler(0, static_cast<GLuint>(s.sampler));
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  if (s.blend) glEnable(GL_BLEND); else glDisable(GL_BLEND);
  glBlendFuncSeparate(static_cast<GLenum>(s.srcRgb), static_cast<GLenum>(s.dstRgb), static_cast<GLenum>(s.srcAlpha),
                      static_cast<GLenum>(s.dstAlpha));
}

GLuint Stage(GLenum kind, const char* text) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

GLuint Link(const char* fragment) {
  const GLuint program = glCreateProgram();
  const GLuint vs = Stage(GL_VERTEX_SHADER, kVertex), fs = Stage(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Locations take effect at the link, so they are bound before it. Both programs get the same
  // three, which lets one vertex array serve either.
  glBindAttribLocation(program, 0, "in_Position");
  glBindAttribLocation(program, 1, "in_TextureCoord");
  glBindAttribLocation(program, 2, "in_Colour");
  glLinkProgram(program);
  // Only marks the shaders for deletion: they stay alive while attached to the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

// Binds the window's framebuffer, clears it and readies the program for the window's size.
void BeginFrame(bool blend) {
  // The drawable size is in pixels, which can differ from the window's size on high-density
  // displays.
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(g_window, &w, &h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w, h);
  glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(g_program);
  glUniform2f(g_scale, 2.0f / static_cast<float>(w), -2.0f / static_cast<float>(h));
  glBindVertexArray(g_vao);
  // The array buffer binding is not part of the vertex array, so DrawVertices' upload needs it
  // bound separately.
  glBindBuffer(GL_ARRAY_BUFFER, g_vbo);
  // A sampler object left on unit 0 would override the filter and wrap modes GLPlain_Texture set
  // on the texture.
  glBindSampler(0, 0);
  if (blend) glEnable(GL_BLEND); else glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void DrawVertices(uint32_t texture) {
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(g_vertices.size() * sizeof(Vertex));
  // Fresh storage lets the driver keep the old block for draws still in flight instead of waiting
  // for them.
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);  // orphan
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, g_vertices.data());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g_vertices.size()));
}

// Two triangles, a b c and c d a, over the whole texture. v is 0 at the top edge, so the first row
// of uploaded pixels shows uppermost.
void PushQuad(float x, float y, float w, float h, uint32_t argb) {
  const Vertex a{x, y, 0, 0, argb}, b{x + w, y, 1, 0, argb}, c{x + w, y + h, 1, 1, argb}, d{x, y + h, 0, 1, argb};
  g_vertices.insert(g_vertices.end(), {a, b, c, c, d, a});
}

}  // namespace

bool GLPlain_FirstFrame(void* window) {
  auto* w = static_cast<SDL_Window*>(window);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The attributes above are read at this call, so they have to be set before it. A null window
  // takes the same failure return as a refused context.
  SDL_GLContext context = w != nullptr ? SDL_GL_CreateContext(w) : nullptr;
  if (context == nullptr) return false;
  GL_KeepDriverLoaded();
  SDL_GL_MakeCurrent(w, context);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(w);
  glFinish();
  return true;
}

bool GLPlain_Init(void* window) {
  g_window = static_cast<SDL_Window*>(window);
  if (g_window == nullptr || SDL_GL_GetCurrentContext() == nullptr) return false;
  // Repeated calls on one context cost nothing. On another context the stored names mean nothing,
  // so everything is built again.
  if (g_program != 0 && g_context == SDL_GL_GetCurrentContext()) return true;
  g_context = SDL_GL_GetCurrentContext();
  const Saved saved = Save();
  g_program = Link(kFragment);
  g_paletteProgram = Link(kPaletteFragment);
  GLint ok = 0, paletteOk = 0;
  glGetProgramiv(g_program, GL_LINK_STATUS, &ok);
  glGetProgramiv(g_paletteProgram, GL_LINK_STATUS, &paletteOk);
  g_scale = glGetUniformLocation(g_program, "u_Scale");
  g_paletteScale = glGetUniformLocation(g_paletteProgram, "u_Scale");
  g_palette = glGetUniformLocation(g_paletteProgram, "u_Palette");
  glUseProgram(g_paletteProgram);
  glUniform1i(glGetUniformLocation(g_paletteProgram, "u_Texture"), 0);
  glUseProgram(g_program);
  glUniform1i(glGetUniformLocation(g_program, "u_Texture"), 0);
  glGenVertexArrays(1, &g_vao);
  glBindVertexArray(g_vao);
  glGenBuffers(1, &g_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g_vbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(8));
  glEnableVertexAttribArray(2);
  // GL_BGRA with normalised bytes reads a little-endian 0xAARRGGBB word as is: its bytes lie in
  // memory as blue, green, red, alpha.
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(16));
  // Runs whether or not the links worked, so a failed start also gives the device its bindings
  // back.
  Restore(saved);
  return ok != 0 && paletteOk != 0;
}

// The returned texture belongs to the caller. A null argb allocates the storage with undefined
// contents, to be filled later.
uint32_t GLPlain_Texture(int32_t width, int32_t height, const uint32_t* argb, bool linear) {
  const Saved saved = Save();
  GLuint t = 0;
  glGenTextures(1, &t);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, argb);
  Restore(saved);
  return t;
}

// All sprites go out in one draw, in array order, so later ones blend over earlier ones. A count
// of 0 leaves just the cleared window.
void GLPlain_SpriteFrame(uint32_t texture, const GLPlainSprite* sprites, int32_t count) {
  const Saved saved = Save();
  BeginFrame(true);
  g_vertices.clear();
  for (int32_t i = 0; i < count; ++i) {
    const GLPlainSprite& s = sprites[i];
    PushQuad(s.x, s.y, s.size, s.size, s.argb);
  }
  DrawVertices(texture);
  SDL_GL_SwapWindow(g_window);
  Restore(saved);
}

void GLPlain_StretchFrame(uint32_t texture) {
  const Saved saved = Save();
  BeginFrame(false);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(g_window, &w, &h);
  g_vertices.clear();
  // White leaves the texels unchanged when the shader multiplies by it.
  PushQuad(0, 0, static_cast<float>(w), static_cast<float>(h), 0xFFFFFFFFu);
  DrawVertices(texture);
  SDL_GL_SwapWindow(g_window);
  Restore(saved);
}

void GLPlain_PaletteFrame(uint32_t texture, const uint32_t* picture, const uint32_t palette[4]) {
  const Saved saved = Save();
  BeginFrame(false);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(g_window, &w, &h);
  // BeginFrame readied the other program. Uniforms belong to a program, so this one needs its own
  // scale.
  glUseProgram(g_paletteProgram);
  glUniform2f(g_paletteScale, 2.0f / static_cast<float>(w), -2.0f / static_cast<float>(h));
  float colours[12];
  for (int32_t i = 0; i < 4; ++i) {
    // Shifts of 16, 8 and 0 take red, green and blue: 0xFF8000 becomes 1.0, 128 / 255 (about
    // 0.502) and 0. The top byte is ignored.
    for (int32_t c = 0; c < 3; ++c) colours[i * 3 + c] = static_cast<float>((palette[i] >> (16 - 8 * c)) & 0xFF) / 255.0f;
  }
  glUniform3fv(g_palette, 4, colours);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Overwrites existing storage without reallocating it; picture must hold 128 * 128 = 16384
  // pixels.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 128, 128, GL_BGRA, GL_UNSIGNED_BYTE, picture);
  g_vertices.clear();
  PushQuad(0, 0, static_cast<float>(w), static_cast<float>(h), 0xFFFFFFFFu);
  DrawVertices(texture);
  SDL_GL_SwapWindow(g_window);
  Restore(saved);
}

// Saves, clears and swaps as the drawing frames do, but uploads and draws nothing.
void GLPlain_EmptyFrame() {
  const Saved saved = Save();
  BeginFrame(false);
  SDL_GL_SwapWindow(g_window);
  Restore(saved);
}

// The sprite, stretch, palette and empty frames do not call glFinish themselves, so a timing that
// is to include their GPU work has to end with this.
void GLPlain_Finish() { glFinish(); }
