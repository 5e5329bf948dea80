/*
 * Keeps the state that the action builtins share and the small lookups around it. Particle types
 * and emitters are held in numbered slots where -1 marks an empty one, both at start-up and after
 * ActionState_Reset. Run values are found by name among the builtin variables and pass through
 * their getters and setters. The health colours are fixed tables, and Action_IsWebAddress is a
 * plain text test.
 */
#include "actions/action_state.h"

#include <cstring>

#include "runtime/value.h"
#include "runtime/variables.h"

bool g_ActionRelative = false;
// The arrays have no default values, and a zeroed slot would count as filled because emptiness is
// tested as below 0.
ActionParticleState g_ActionParticles = [] {
  ActionParticleState s;
  for (int32_t i = 0; i < kActionParticleSlots; ++i) s.types[i] = s.emitters[i] = -1;
  return s;
}();

// Only forgets the ids; it destroys no system, type or emitter.
void ActionState_Reset() {
  g_ActionRelative = false;
  g_ActionParticles.system = -1;
  for (int32_t i = 0; i < kActionParticleSlots; ++i) g_ActionParticles.types[i] = g_ActionParticles.emitters[i] = -1;
}

int32_t ActionParticles_Type(int32_t n) { return ActionParticles_SlotOk(n) ? g_ActionParticles.types[n] : -1; }

namespace {
// Indices 6..17 of the bar and 5..16 of the back share these.
constexpr int32_t kPlainColours[12] = {0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                       0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
}  // namespace

int32_t ActionHealth_BackColour(int32_t index) {
  switch (index) {
    case 2: return 0x808080;
    case 3: return 0xC0C0C0;
    case 4: return 0xFFFFFF;
    default: break;
  }
  // Index 5 gives the first entry, 0x000080, and 16 the last. Indices 0 and 1 and those out of
  // range fall through to black.
  if (index >= 5 && index <= 16) return kPlainColours[index - 5];
  return 0x000000;
}

void ActionHealth_BarColours(int32_t index, int32_t out[3]) {
  int32_t all = 0x000000;
  switch (index) {
    case 0:
      out[0] = 0x0000FF;
      out[1] = 0x00FFFF;
      out[2] = 0x00FF00;
      return;
    case 1:
      out[0] = 0x000000;
      out[1] = 0x808080;
      out[2] = 0xFFFFFF;
      return;
    case 3: all = 0x808080; break;
    case 4: all = 0xC0C0C0; break;
    case 5: all = 0xFFFFFF; break;
    default:
      // The table starts one index later than for the back colour: bar 6 and back 5 are both
      // 0x000080. Index 2 and unknown indices stay black.
      if (index >= 6 && index <= 17) all = kPlainColours[index - 6];
      break;
  }
  out[0] = out[1] = out[2] = all;
}

namespace {
const BuiltinVariable* RunRow(const char* name) {
  const int32_t row = BuiltinVariable_Find(name);
  if (row < 0 || row >= BuiltinVariableTable.count) return nullptr;
  return &BuiltinVariableTable.rows[row];
}
constexpr int32_t kNoIndex = static_cast<int32_t>(0x80000000u);
}  // namespace

double ActionRun_GetReal(const char* name) {
  const BuiltinVariable* row = RunRow(name);
  if (row == nullptr || row->getter == nullptr) return 0;
  RValue v;
  Value_Clear(&v);
  double d = 0;
  // A getter that fails, or answers with a kind other than real, reads as 0.
  if (row->getter(nullptr, kNoIndex, &v) && v.Kind() == VALUE_REAL) d = v.real;
  Value_Free(&v);
  return d;
}

void ActionRun_Set(const char* name, RValue* value) {
  const BuiltinVariable* row = RunRow(name);
  if (row != nullptr && row->settable && row->setter != nullptr) row->setter(nullptr, kNoIndex, value);
}

void ActionRun_SetReal(const char* name, double value) {
  RValue v;
  Value_Clear(&v);
  v.kind = VALUE_REAL;
  v.real = value;
  // A real owns no memory, so v needs no Value_Free afterwards.
  ActionRun_Set(name, &v);
}

namespace {
// Only text is lowered, so prefix must be lower case. A text that is too short stops at its
// terminator, which cannot match.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *prefix) return false;
  }
  return true;
}
}  // namespace

bool Action_IsWebAddress(const char* text) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(text);
  size_t scheme = 0;
  // More than 7 characters means that something follows the scheme; the bare scheme is refused.
  if (n > 7 && StartsWithNoCase(text, "http://")) scheme = 7;
  if (n > 8 && StartsWithNoCase(text, "https://")) scheme = 8;
  if (scheme == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and fall under
    // the 0x20 test.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}
