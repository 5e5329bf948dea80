/*
 * Saves and restores the input frame state as fixed-size records. One field walker serves packing,
 * unpacking and reading, so the three agree on order and sizes. InputRecord_Open must come first:
 * it picks the mode from the settings and opens the file, after which IO_Update writes or reads
 * one record per call.
 */
#include "input/input_record.h"

#include <cstdio>
#include <cstring>

#include "data/file_layer.h"
#include "input/input_settings.h"
#include "input/io_state.h"

namespace {

std::FILE* g_file = nullptr;
bool g_recording = false;
bool g_playing = false;

// Each field in the frame state's own layout (little-endian), in record order.
template <typename Fn>
void ForEachField(Fn fn) {
  // The order and sizes here are the file format: a field added, moved or resized makes existing
  // recordings unreadable. The sizes must add up to kInputRecordSize, because packing and
  // unpacking do not check bounds.
  InputFrameState& f = g_IOFrame;
  fn(&f.lastChar, sizeof f.lastChar);
  fn(f.keyboardString, sizeof f.keyboardString);
  fn(&f.lastKey, sizeof f.lastKey);
  fn(&f.key, sizeof f.key);
  fn(f.keyDown, sizeof f.keyDown);
  fn(f.keyReleased, sizeof f.keyReleased);
  fn(f.keyPressed, sizeof f.keyPressed);
  fn(f.mouseLastButton, sizeof f.mouseLastButton);
  fn(f.mouseButton, sizeof f.mouseButton);
  fn(f.mouseDown, sizeof f.mouseDown);
  fn(f.mouseReleased, sizeof f.mouseReleased);
  fn(f.mousePressed, sizeof f.mousePressed);
  fn(f.wheelUp, sizeof f.wheelUp);
  fn(f.wheelDown, sizeof f.wheelDown);
  fn(&f.cursorX, sizeof f.cursorX);
  fn(&f.cursorY, sizeof f.cursorY);
  fn(&f.windowMouseX, sizeof f.windowMouseX);
  fn(&f.windowMouseY, sizeof f.windowMouseY);
}

}  // namespace

void InputRecord_Open() {
  InputRecord_Close();
  g_playing = g_InputSettings.playback;
  g_recording = g_InputSettings.record && !g_playing;
  if (!g_playing && !g_recording) return;
  const std::string& name = g_InputSettings.recordFile;
  if (name.empty()) return;
  g_file = File_OpenUTF8(name.c_str(), g_playing ? "rb" : "w+b");
  if (g_file != nullptr) std::setvbuf(g_file, nullptr, _IONBF, 0);
}

// The mode flags stay as they are, so playback can be reported with no file open, and IO_Update
// then takes no live input.
void InputRecord_Close() {
  if (g_file != nullptr) std::fclose(g_file);
  g_file = nullptr;
}

bool InputRecord_Recording() { return g_recording; }
bool InputRecord_Playing() { return g_playing; }

void InputRecord_Pack(uint8_t out[kInputRecordSize]) {
  size_t at = 0;
  ForEachField([&](const void* p, size_t n) {
    std::memcpy(out + at, p, n);
    at += n;
  });
}

void InputRecord_Unpack(const uint8_t in[kInputRecordSize]) {
  size_t at = 0;
  ForEachField([&](void* p, size_t n) {
    std::memcpy(p, in + at, n);
    at += n;
  });
  g_IOLive.stringPending = true;
}

void InputRecord_Write() {
  if (g_file == nullptr) return;
  uint8_t record[kInputRecordSize];
  InputRecord_Pack(record);
  std::fwrite(record, 1, sizeof record, g_file);
  std::fflush(g_file);
}

void InputRecord_Read() {
  if (g_file == nullptr || std::feof(g_file)) return;
  // Field by field, as the stream gives them: at the end the fields not reached keep their values.
  ForEachField([](void* p, size_t n) {
    if (!std::feof(g_file)) {
      // No field may be larger than keyboardString. Reading here first keeps a field cut short by
      // the end of the file from being half overwritten.
      uint8_t scratch[sizeof(g_IOFrame.keyboardString)];
      const size_t got = std::fread(scratch, 1, n, g_file);
      if (got == n) std::memcpy(p, scratch, n);
    }
  });
  g_IOLive.stringPending = true;
}
