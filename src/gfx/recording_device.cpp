#include "gfx/recording_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void RecordingDevice::Record(const char* format, ...) {
  char line[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  calls.emplace_back(line);
}

std::vector<std::string> RecordingDevice::Take() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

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

void RecordingDevice::SetTransform(int32_t which, const float* m) {
  if (which >= 0 && which < 3) std::memcpy(transforms[which], m, sizeof transforms[which]);
  Record("SetTransform %d", which);
}

void RecordingDevice::SetViewport(const DeviceViewport& v) {
  viewport = v;
  Record("SetViewport %d %d %d %d", v.x, v.y, v.width, v.height);
}

void RecordingDevice::SetTextureStageMode(bool textured) { Record("SetTextureStageMode %d", textured ? 1 : 0); }

int32_t RecordingDevice::TestCooperativeLevel() { return cooperativeLevel; }

bool RecordingDevice::BeginScene() {
  Record("BeginScene");
  return true;
}

bool RecordingDevice::EndScene() {
  Record("EndScene");
  return true;
}

bool RecordingDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  Record("Clear %u %08x %g %u", flags, argb, static_cast<double>(z), stencil);
  return true;
}

bool RecordingDevice::Present() {
  Record("Present");
  return presentResult;
}

bool RecordingDevice::Reset(const DevicePresentParams& p) {
  lastReset = p;
  Record("Reset %dx%d", p.backBufferWidth, p.backBufferHeight);
  return resetResult;
}
