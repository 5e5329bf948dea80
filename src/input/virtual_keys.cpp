/*
 * Keeps a table of on-screen touch rectangles and turns fingers resting on them into key and mouse
 * button states in g_IOFrame. Slots are filled from ini options or a saved block, and a slot with
 * flags 0 counts as free. VirtualKeys_Update gathers the touched slots into a bit mask and
 * compares it with the mask left by the previous update to tell a new touch, a hold and a release
 * apart. Updating and drawing do nothing until VirtualKeys_Start, an options load or a block load
 * has made the table.
 */
#include "input/virtual_keys.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/draw_interface.h"
#include "data/buffer.h"
#include "data/ini_file.h"
#include "input/io_state.h"
#include "runtime/constants.h"
#include "runtime/draw_interface.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

VirtualKey* g_keys = nullptr;
int32_t g_count = 0;
constexpr int32_t kSlotBytes = 44;
constexpr int32_t kMaskBits = 32;  // the touch mask's width: slots from 32 on never react

void EnsureTable() {
  if (g_keys != nullptr) return;
  g_keys = static_cast<VirtualKey*>(MEMORY_ALLOC(sizeof(VirtualKey) * kVirtualKeySlots, true));
  g_count = kVirtualKeySlots;
  // Ids start equal to the slot index, but VirtualKeys_Load replaces them with the ids stored in
  // the block.
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) g_keys[i].id = static_cast<int16_t>(i);
}

int32_t UsableCount() { return g_keys == nullptr ? 0 : (g_count < kVirtualKeySlots ? g_count : kVirtualKeySlots); }

// A constant named by the text (VK_LEFT finds vk_left), 0 when absent.
int32_t ConstantValue(const char* text) {
  const RValue* v = Constant_Find(text);
  if (v == nullptr || v->Kind() != VALUE_REAL || !std::isfinite(v->real)) return 0;
  return static_cast<int32_t>(v->real);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Returns 0 for "no key". "VK_" names go through the constants, and other text gives its first
// byte only, so "A" and "Apple" both give 65. The unsigned casts keep bytes above 127 from turning
// negative.
int32_t KeyFromText(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  if (StartsWith(text, "VK_")) return ConstantValue(text);
  if (StartsWith(text, "MB_") || static_cast<unsigned char>(*text) <= ' ') return 0;
  return static_cast<unsigned char>(*text);
}

int32_t ButtonFromText(const char* text) {
  if (text == nullptr || !StartsWith(text, "MB_")) return 0;
  return ConstantValue(text);
}

// The value travels as a real, which holds every 32-bit integer exactly.
void WriteInt(IBuffer* b, int32_t type, int32_t value) {
  RValue v;
  v.real = 0;
  v.flags = 0;
  v.kind = VALUE_REAL;
  Value_SetReal(&v, value);
  b->Write(type, &v);
}

bool ReadInt(IBuffer* b, int32_t type, int32_t* out) {
  RValue v;
  v.real = 0;
  v.flags = 0;
  v.kind = VALUE_REAL;
  if (b->Read(type, &v) != kBufferOk) return false;
  switch (v.Kind()) {
    case VALUE_INT32: *out = v.v32; return true;
    case VALUE_INT64: *out = static_cast<int32_t>(v.v64); return true;
    case VALUE_REAL: *out = static_cast<int32_t>(v.real); return true;
    default: return false;
  }
}

// Applies one slot's touch state to a key or to device 0's mouse button.
void Apply(uint8_t* down, uint8_t* pressed, uint8_t* released, bool now, bool changed) {
  if (now && changed) *pressed = 1;
  if (now && !changed) *down = 1;
  if (!now && changed) *released = 1;
}

}  // namespace

VirtualKey* VirtualKeys_Table() { return g_keys; }
int32_t VirtualKeys_Count() { return g_count; }

void VirtualKeys_Start() { EnsureTable(); }

void VirtualKeys_Free() {
  Memory_Free(g_keys);
  g_keys = nullptr;
  g_count = 0;
}

// Gives the lowest free slot without reserving it: until the caller sets flags, a second call
// returns the same index.
int32_t VirtualKey_FindFree() {
  for (int32_t i = 0; i < UsableCount(); ++i) {
    if (g_keys[i].flags == 0) return i;
  }
  return -1;
}

void VirtualKey_Delete(int32_t index) {
  if (index >= 0 && index < UsableCount()) g_keys[index].flags = 0;
}

void VirtualKeys_ClearAll() {
  for (int32_t i = 0; i < UsableCount(); ++i) g_keys[i].flags = 0;
}

void VirtualKeys_LoadOptions(const IniFile* ini) {
  if (ini == nullptr) return;
  // The options are read before the input starts: the table is made here when it is missing.
  EnsureTable();
  const int32_t n = ini->GetInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  for (int32_t i = 0; i < n; ++i) {
    // Entry i takes the first free slot, which need not be slot i when some are already in use.
    const int32_t slot = VirtualKey_FindFree();
    if (slot < 0) break;  // every later entry would be skipped as well
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    VirtualKey& k = g_keys[slot];
    k.x1 = ini->GetInt(section, "X", 0);
    k.y1 = ini->GetInt(section, "Y", 0);
    k.w = ini->GetInt(section, "W", 0);
    k.h = ini->GetInt(section, "H", 0);
    k.u = ini->GetInt(section, "U", 0);
    k.v = ini->GetInt(section, "V", 0);
    // The far edges are exclusive: X 10 with W 20 gives x2 30 and reacts to 10 through 29.
    k.x2 = k.x1 + k.w;
    k.y2 = k.y1 + k.h;
    k.key = KeyFromText(ini->GetString(section, "KEY", nullptr)) & 0xFF;
    k.button = ButtonFromText(ini->GetString(section, "BUTTON", nullptr)) & 0xFF;
    // Marks the slot taken, so the next VirtualKey_FindFree moves on. Without kVirtualKeyShown it
    // reacts to touch but is not drawn.
    k.flags = kVirtualKeyInUse;
  }
}

void VirtualKeys_Save(IBuffer* buffer) {
  if (buffer == nullptr) return;
  WriteInt(buffer, kBufferS32, kVirtualKeyBlockMagic);
  const int32_t count = UsableCount();
  WriteInt(buffer, kBufferS32, count);
  // Free slots are written too, so every key keeps its index. The field order here must match f[0]
  // to f[9] in VirtualKeys_Load.
  for (int32_t i = 0; i < count; ++i) {
    const VirtualKey& k = g_keys[i];
    WriteInt(buffer, kBufferS16, static_cast<int16_t>(k.flags));
    WriteInt(buffer, kBufferS16, k.id);
    for (int32_t field : {k.x1, k.y1, k.x2, k.y2, k.w, k.h, k.u, k.v, k.key, k.button}) {
      WriteInt(buffer, kBufferS32, field);
    }
  }
}

bool VirtualKeys_Load(IBuffer* buffer) {
  if (buffer == nullptr) return false;
  int32_t magic = 0;
  int32_t count = 0;
  if (!ReadInt(buffer, kBufferS32, &magic) || magic != kVirtualKeyBlockMagic) return false;
  // The bound also protects the fixed-size array that the slots are read into.
  if (!ReadInt(buffer, kBufferS32, &count) || count < 0 || count > kVirtualKeySlots) return false;
  // Read whole before anything changes: a block that ends early leaves the table as it was.
  VirtualKey loaded[kVirtualKeySlots];
  for (int32_t i = 0; i < count; ++i) {
    int32_t flags = 0;
    int32_t id = 0;
    int32_t f[10];
    if (!ReadInt(buffer, kBufferS16, &flags) || !ReadInt(buffer, kBufferS16, &id)) return false;
    for (int32_t& field : f) {
      if (!ReadInt(buffer, kBufferS32, &field)) return false;
    }
    loaded[i] = VirtualKey{static_cast<uint16_t>(flags), static_cast<int16_t>(id), f[0], f[1], f[2], f[3],
                           f[4], f[5], f[6], f[7], f[8], f[9]};
  }
  EnsureTable();
  std::memcpy(g_keys, loaded, sizeof(VirtualKey) * static_cast<size_t>(count));
  // Slots at or beyond the loaded count drop out of the searches, updates and drawing.
  g_count = count;
  return true;
}

void VirtualKeys_Update() {
  if (g_keys == nullptr) return;
  InputFrameState& frame = g_IOFrame;
  const int32_t n = UsableCount();
  uint32_t mask = 0;
  for (PointerRecord& p : frame.pointers) {
    if ((p.flags & kPointerDown) == 0) continue;
    float gx = 0;
    float gy = 0;
    g_Draw.mouseToGui(static_cast<float>(p.x), static_cast<float>(p.y), &gx, &gy);
    // The cast drops the fraction towards zero, so 9.8 tests as 9 and -0.5 as 0.
    const int32_t x = static_cast<int32_t>(gx);
    const int32_t y = static_cast<int32_t>(gy);
    // Overlapping keys all react to one finger. The kMaskBits limit matters because shifting a
    // 32-bit value by 32 or more is undefined.
    for (int32_t i = 0; i < n && i < kMaskBits; ++i) {
      const VirtualKey& k = g_keys[i];
      if ((k.flags & kVirtualKeyInUse) != 0 && k.x1 <= x && x < k.x2 && k.y1 <= y && y < k.y2) mask |= 1u << i;
    }
    // A pointer that is down is used up here even when it hit no key.
    p.flags = 0;
  }
  // Bits that differ mark touches that began or ended. With previous 01 and current 11, changed is
  // 10: slot 0 is held and slot 1 is newly pressed.
  const uint32_t changed = frame.previousTouchMask ^ mask;
  for (int32_t i = 0; i < n; ++i) {
    const VirtualKey& k = g_keys[i];
    if ((k.flags & kVirtualKeyInUse) == 0) continue;
    const bool now = i < kMaskBits && (mask >> i & 1u) != 0;
    const bool ch = i < kMaskBits && (changed >> i & 1u) != 0;
    // A key wins over a button when a slot has both. The range test is needed because a loaded
    // block can hold any integer, while the options path masks to a byte.
    if (k.key != 0) {
      if (k.key < 0 || k.key > 255) continue;
      Apply(&frame.keyDown[k.key], &frame.keyPressed[k.key], &frame.keyReleased[k.key], now, ch);
    } else if (k.button >= 1 && k.button <= 3) {
      // Buttons count from 1 and the mouse arrays from 0.
      const int32_t e = k.button - 1;
      Apply(&frame.mouseDown[e], &frame.mousePressed[e], &frame.mouseReleased[e], now, ch);
    }
  }
  // Stored last, since the comparison above needs the old mask.
  frame.previousTouchMask = mask;
}

void VirtualKeys_Draw() {
  if (g_keys == nullptr) return;
  const int32_t n = UsableCount();
  std::vector<int32_t> rects;
  for (int32_t i = 0; i < n; ++i) {
    const VirtualKey& k = g_keys[i];
    const uint16_t shown = kVirtualKeyInUse | kVirtualKeyShown;
    if ((k.flags & shown) != shown) continue;
    rects.insert(rects.end(), {k.x1, k.y1, k.x2, k.y2});
  }
  if (rects.empty()) return;
  // Each key adds four integers, so three shown keys give 12 values and a count of 3.
  g_Draw.drawVirtualKeys(rects.data(), static_cast<int32_t>(rects.size() / 4));
}
