/*
 * Fakes a graphics device in memory. Most calls pass through Record, which appends a line to
 * calls, and a test reads that list back whole, by prefix or through Take. Beside the text, the
 * latest viewport, transforms, lights and vertices and all the shader constants are kept as data,
 * for checks that a line of text cannot carry. Handles count up from 1, leaving 0 free to mean
 * failure. The public answer fields, such as readResult, have to be set before the call they
 * steer.
 */
#include "gfx/recording_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdint>

#include "gfx/vertex.h"

// Formats into a fixed buffer; vsnprintf cuts longer text at 159 characters, so a line is
// shortened rather than overrun.
void RecordingDevice::Record(const char* format, ...) {
  char line[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  calls.emplace_back(line);
}

// The swap leaves calls empty for the next step of a test. Handles, buffers and the other kept
// data stay as they are.
std::vector<std::string> RecordingDevice::Take() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// A plain text match: "SetTexture" also finds "SetTextureStageMode 1", while "SetTexture " with
// the space does not. An empty prefix returns every call.
std::vector<std::string> RecordingDevice::Matching(const char* prefix) const {
  std::vector<std::string> out;
  const size_t n = std::strlen(prefix);
  for (const std::string& c : calls) {
    if (c.compare(0, n, prefix) == 0) out.push_back(c);
  }
  return out;
}

void RecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
  Record("SetRenderState %u %u", state, value);
}

void RecordingDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) {
  Record("SetSamplerState %u %u %u", stage, type, value);
}

// m must point to 16 floats when the slot is 0 to 2. Any other slot is still recorded, but nothing
// is copied.
void RecordingDevice::SetTransform(int32_t which, const float* m) {
  if (which >= 0 && which < 3) std::memcpy(transforms[which], m, sizeof transforms[which]);
  Record("SetTransform %d", which);
}

void RecordingDevice::SetViewport(const DeviceViewport& v) {
  viewport = v;
  Record("SetViewport %d %d %d %d", v.x, v.y, v.width, v.height);
}

void RecordingDevice::SetTextureStageMode(bool textured) { Record("SetTextureStageMode %d", textured ? 1 : 0); }

// Leaves no line in calls, so polling the device state does not disturb an expected call list.
int32_t RecordingDevice::TestCooperativeLevel() { return cooperativeLevel; }

bool RecordingDevice::BeginScene() {
  Record("BeginScene");
  return true;
}

bool RecordingDevice::EndScene() {
  Record("EndScene");
  return true;
}

// The colour is written as eight hex digits and z in %g form, so a depth of 1.0 reads as "1".
bool RecordingDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  Record("Clear %u %08x %g %u", flags, argb, static_cast<double>(z), stencil);
  return true;
}

bool RecordingDevice::Present() {
  Record("Present");
  return presentResult;
}

// The parameters are kept and the line written even when resetResult makes the call fail.
bool RecordingDevice::Reset(const DevicePresentParams& p) {
  lastReset = p;
  Record("Reset %dx%d", p.backBufferWidth, p.backBufferHeight);
  return resetResult;
}

// Shares nextTexture with CreateRenderTarget, so a texture and a render target never get the same
// handle. The line shows the handle about to be returned.
uint32_t RecordingDevice::CreateTexture(int32_t width, int32_t height) {
  Record("CreateTexture %dx%d -> %u", width, height, nextTexture);
  return nextTexture++;
}

// The line holds only the first pixel, or 0 for null pixels. The pitch is ignored and no pixels
// are stored.
bool RecordingDevice::UpdateTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                    const uint32_t* pixels, int32_t) {
  Record("UpdateTexture %u %d %d %d %d %08x", texture, x, y, width, height, pixels != nullptr ? pixels[0] : 0u);
  return true;
}

void RecordingDevice::ReleaseTexture(uint32_t texture) { Record("ReleaseTexture %u", texture); }

void RecordingDevice::SetTexture(int32_t stage, uint32_t texture) { Record("SetTexture %d %u", stage, texture); }

void RecordingDevice::SetLight(int32_t index, const DeviceLight& l) {
  Record("SetLight %d type %d", index, l.type);
  // Only indices 0 to 7 have a slot; a light outside them shows up in the text alone.
  if (index >= 0 && index < 8) lights[index] = l;
}

void RecordingDevice::LightEnable(int32_t index, bool on) { Record("LightEnable %d %d", index, on ? 1 : 0); }

void RecordingDevice::DrawPrimitiveUP(int32_t kind, int32_t vertexCount, uint32_t fvf, const void* vertices,
                                      int32_t stride) {
  // A negative count becomes 0, which leaves lastVertices empty. Otherwise count times stride
  // bytes are copied, so 3 vertices of 24 bytes give 72; stride must not be negative.
  const int32_t n = vertexCount < 0 ? 0 : vertexCount;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  lastVertices.assign(bytes, bytes + static_cast<size_t>(n) * static_cast<size_t>(stride));
  // Recorded as the primitive count the call draws.
  Record("DrawPrimitiveUP %d %d %x %d", kind, Primitive_Count(kind, n), fvf, stride);
}

uint32_t RecordingDevice::CreateVertexDeclaration(const DeviceVertexElement* elements, int32_t count) {
  Record("CreateVertexDeclaration %d", count);
  if (!declarationResult) return 0;
  // The handle is the list size after the append, so handle 1 sits at index 0. A negative count
  // stores an empty declaration.
  declarations.emplace_back(elements, elements + (count > 0 ? count : 0));
  return static_cast<uint32_t>(declarations.size());
}

void RecordingDevice::ReleaseVertexDeclaration(uint32_t declaration) {
  Record("ReleaseVertexDeclaration %u", declaration);
  // The slot is emptied, not erased, so later handles keep their index. After releasing 1 of 2,
  // the next one made is still 3.
  if (declaration >= 1 && declaration <= declarations.size()) declarations[declaration - 1].clear();
}

void RecordingDevice::DrawPrimitiveUPDecl(int32_t kind, int32_t vertexCount, uint32_t declaration,
                                          const void* vertices, int32_t stride) {
  const int32_t n = vertexCount < 0 ? 0 : vertexCount;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  lastVertices.assign(bytes, bytes + static_cast<size_t>(n) * static_cast<size_t>(stride));
  // Unlike DrawPrimitiveUP, this line holds the vertex count, not the primitive count.
  Record("DrawPrimitiveUPDecl %d %d decl %u %d", kind, n, declaration, stride);
}

uint32_t RecordingDevice::CreateVertexBuffer(int64_t bytes) {
  Record("CreateVertexBuffer %lld", static_cast<long long>(bytes));
  if (!vertexBufferResult || bytes < 0) return 0;
  vertexBuffers.emplace_back(static_cast<size_t>(bytes), uint8_t{0});
  return static_cast<uint32_t>(vertexBuffers.size());
}

bool RecordingDevice::UploadVertexBuffer(uint32_t buffer, const void* bytes, int64_t size) {
  Record("UploadVertexBuffer %u %lld", buffer, static_cast<long long>(size));
  if (buffer < 1 || buffer > vertexBuffers.size() || size < 0) return false;
  std::vector<uint8_t>& b = vertexBuffers[buffer - 1];
  // An upload starts at byte 0 and never grows the buffer. A shorter one leaves the tail as it
  // was, and a released buffer, now of size 0, takes only an empty upload.
  if (static_cast<size_t>(size) > b.size()) return false;
  if (size > 0) std::memcpy(b.data(), bytes, static_cast<size_t>(size));
  return true;
}

void RecordingDevice::ReleaseVertexBuffer(uint32_t buffer) {
  Record("ReleaseVertexBuffer %u", buffer);
  if (buffer >= 1 && buffer <= vertexBuffers.size()) {
    vertexBuffers[buffer - 1].clear();
    vertexBuffers[buffer - 1].shrink_to_fit();
  }
}

// Does not touch lastVertices; the vertices of such a draw are found in vertexBuffers.
void RecordingDevice::DrawVertexBuffer(int32_t kind, int32_t vertexCount, uint32_t buffer, uint32_t declaration,
                                       int32_t stride) {
  Record("DrawVertexBuffer %d %d buffer %u decl %u %d", kind, vertexCount, buffer, declaration, stride);
}

bool RecordingDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  Record("ReadBackBuffer %d,%d %dx%d", x, y, width, height);
  if (!readResult || width < 1 || height < 1) return false;
  // out needs room for width times height words and is left untouched on failure. The 64-bit
  // product keeps a large rectangle from overflowing int32_t.
  for (int64_t i = 0; i < int64_t{width} * height; ++i) out[i] = readPixel;
  return true;
}

bool RecordingDevice::ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint32_t* out) {
  Record("ReadTexture %u %d,%d %dx%d", texture, x, y, width, height);
  if (!readResult || width < 1 || height < 1) return false;
  for (int64_t i = 0; i < int64_t{width} * height; ++i) out[i] = readPixel;
  return true;
}

bool RecordingDevice::CopyTextureRect(uint32_t dst, int32_t dx, int32_t dy, uint32_t src, int32_t sx, int32_t sy,
                                      int32_t width, int32_t height) {
  Record("CopyTextureRect %u %d,%d <- %u %d,%d %dx%d", dst, dx, dy, src, sx, sy, width, height);
  return true;
}

uint32_t RecordingDevice::CreateRenderTarget(int32_t width, int32_t height) {
  Record("CreateRenderTarget %dx%d -> %u", width, height, nextTexture);
  return nextTexture++;
}

bool RecordingDevice::SetRenderTarget(int32_t index, uint32_t texture) {
  Record("SetRenderTarget %d %u", index, texture);
  // Only target 0 is accepted, so a caller binding a further one sees a refusal.
  return index == 0;
}

// The shader texts are ignored; shaderResult alone decides. error is optional and is written only
// on failure.
uint32_t RecordingDevice::CreateShaderProgram(const char*, const char*, DeviceShaderError* error) {
  if (!shaderResult) {
    if (error != nullptr) *error = shaderError;
    Record("CreateShaderProgram -> 0");
    return 0;
  }
  Record("CreateShaderProgram -> %u", nextProgram);
  return nextProgram++;
}

void RecordingDevice::ReleaseShaderProgram(uint32_t program) {
  // Keeps currentProgram from naming a released program. No SetShaderProgram line is added for
  // this.
  if (program == currentProgram) currentProgram = 0;
  Record("ReleaseShaderProgram %u", program);
}

bool RecordingDevice::GetShaderUniform(uint32_t program, uint32_t index, DeviceUniformDesc* out) {
  // Every handle given out so far sees the same uniform list. The first index past its end returns
  // false, so a caller can count up until then.
  if (program == 0 || program >= nextProgram || index >= programUniforms.size()) return false;
  *out = programUniforms[index];
  return true;
}

void RecordingDevice::SetShaderProgram(uint32_t program) {
  currentProgram = program;
  Record("SetShaderProgram %u", program);
}

void RecordingDevice::SetShaderConstantF(bool vertex, uint32_t first, const float* values, uint32_t count) {
  // Each register holds 4 values, so a count of 2 copies 8. A double holds any float or int32_t
  // exactly, which lets the three kinds share one record type.
  constantWrites.push_back({'F', vertex, first, std::vector<double>(values, values + size_t{count} * 4)});
  Record("SetShaderConstantF %c %u %u", vertex ? 'v' : 'p', first, count);
}

void RecordingDevice::SetShaderConstantI(bool vertex, uint32_t first, const int32_t* values, uint32_t count) {
  constantWrites.push_back({'I', vertex, first, std::vector<double>(values, values + size_t{count} * 4)});
  Record("SetShaderConstantI %c %u %u", vertex ? 'v' : 'p', first, count);
}

void RecordingDevice::SetShaderConstantB(bool vertex, uint32_t first, const int32_t* values, uint32_t count) {
  // Boolean registers hold one value each, so count is not multiplied by 4 here.
  constantWrites.push_back({'B', vertex, first, std::vector<double>(values, values + count)});
  Record("SetShaderConstantB %c %u %u", vertex ? 'v' : 'p', first, count);
}
