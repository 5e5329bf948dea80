/*
 * Encodes live runtime values for the debugger and decodes its requests. DebugWriter appends to a
 * growing byte vector; DebugReader consumes a request and gives zeros once it runs out. Arrays and
 * objects leave as handles, which a later request sends back and which resolve only if tag, check
 * bits and index still match. The shared list behind array handles keeps a reference to each array
 * until DebugHandles_Release drops them and starts a new round; objects are not held. In the
 * section writers, withEntries set to false reduces a part to one word.
 */
#include "devtools/debug_values.h"

#include <cstring>

#include "devtools/debug_wire.h"
#include "draw/draw_state.h"
#include "gfx/render_state_cache.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/code.h"
#include "runtime/hash.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "vm/vm.h"
#include "world/instance.h"
#include "scriptobj/property_access.h"

void DebugWriter::Raw(const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), p, p + count);
}

void DebugWriter::String(const char* text) {
  if (text == nullptr) text = "<null>";
  const size_t n = std::strlen(text);
  // The length counts the closing zero byte: "abc" goes out as 4, the three characters and the
  // zero.
  U32(static_cast<uint32_t>(n + 1));
  Raw(text, n);
  U8(0);
}

size_t DebugWriter::Placeholder() {
  const size_t at = bytes_.size();
  U32(0);
  return at;
}

void DebugWriter::Patch(size_t at, uint32_t value) {
  if (at + 4 <= bytes_.size()) std::memcpy(bytes_.data() + at, &value, 4);
}

void DebugReader::Take(void* out, size_t count) {
  // Clearing first makes a short read end in zeros. The position moves by the full count even past
  // the end, so the subtraction below needs its guard: with at_ beyond length_ it would wrap to a
  // huge number.
  std::memset(out, 0, count);
  if (at_ < length_) std::memcpy(out, data_ + at_, length_ - at_ < count ? length_ - at_ : count);
  at_ += count;
}

uint8_t DebugReader::U8() {
  uint8_t v;
  Take(&v, 1);
  return v;
}

uint32_t DebugReader::U32() {
  uint32_t v;
  Take(&v, 4);
  return v;
}

uint64_t DebugReader::U64() {
  uint64_t v;
  Take(&v, 8);
  return v;
}

double DebugReader::F64() {
  double v;
  Take(&v, 8);
  return v;
}

std::string DebugReader::String() {
  const uint32_t n = U32();
  // The length comes from the request and is cut to the bytes left. Ending the text at its first
  // zero byte drops the terminator that the writer counts: length 4 holding "abc" and a zero gives
  // "abc".
  const size_t have = Remaining() < n ? Remaining() : n;
  std::string text;
  if (have > 0) text.assign(reinterpret_cast<const char*>(data_ + at_), have);
  at_ += n;
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Handles: the top byte says what the rest indexes.

namespace {

constexpr uint64_t kTagArray = 1;
constexpr uint64_t kTagObject = 2;
constexpr uint64_t kTagPointer = 3;

// Eight bits of tag, 24 of check, 32 of index: tag 1, check 1, index 5 make 0x0100000100000005.
// Tags start at 1, so an issued handle is never 0, the value that stands for none.
uint64_t Tagged(uint64_t tag, uint32_t check, uint32_t index) {
  return tag << 56 | (static_cast<uint64_t>(check & 0xFFFFFFu) << 32) | index;
}
uint32_t TagOf(uint64_t h) { return static_cast<uint32_t>(h >> 56); }
uint32_t CheckOf(uint64_t h) { return static_cast<uint32_t>(h >> 32) & 0xFFFFFFu; }
uint32_t IndexOf(uint64_t h) { return static_cast<uint32_t>(h); }

struct HeldArrays {
  std::vector<ValueArray*> arrays;
  uint32_t round = 1;  // bumped on every release, so older handles fail their check
};
HeldArrays& Held() {
  static HeldArrays* held = new HeldArrays;
  return *held;
}

void Drop(ValueArray* a) {
  RValue v;
  v.arr = a;
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  Value_Free(&v);  // never the owner: the game's own value keeps its rights
}

// Gives an array one index per round: an array already held gets its old handle back and no second
// reference. A new one gains a reference, so its memory lasts until the round ends even if the
// game lets go of it.
uint64_t IssueArray(ValueArray* a) {
  HeldArrays& held = Held();
  for (size_t i = 0; i < held.arrays.size(); ++i) {
    if (held.arrays[i] == a) return Tagged(kTagArray, held.round, static_cast<uint32_t>(i));
  }
  // A full list ends the round first: the new array gets index 0 under the new round number, and
  // array handles issued earlier stop resolving.
  if (static_cast<int32_t>(held.arrays.size()) >= kDebugHeldArrayLimit) DebugHandles_Release();
  RefCount_Lock();
  ++a->refCount;
  RefCount_Unlock();
  held.arrays.push_back(a);
  return Tagged(kTagArray, held.round, static_cast<uint32_t>(held.arrays.size() - 1));
}

}  // namespace

uint64_t DebugHandles_Issue(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_ARRAY:
      return value->arr != nullptr ? IssueArray(value->arr) : 0;
    case VALUE_OBJECT: {
      KWObjectBase* o = value->obj;
      // Only an object listed in the object table can be found again, so one with a negative index
      // gets 0.
      if (o == nullptr || o->m_tableIndex < 0) return 0;
      return Tagged(kTagObject, static_cast<uint32_t>(o->m_creationStamp), static_cast<uint32_t>(o->m_tableIndex));
    }
    case VALUE_PTR:
      // Named but never resolved: the debugger only shows that there is one.
      return value->ptr != nullptr ? Tagged(kTagPointer, 0, 0) : 0;
    default:
      return 0;
  }
}

ValueArray* DebugHandles_Array(uint64_t handle) {
  HeldArrays& held = Held();
  if (TagOf(handle) != kTagArray || CheckOf(handle) != (held.round & 0xFFFFFFu)) return nullptr;
  const uint32_t i = IndexOf(handle);
  return i < held.arrays.size() ? held.arrays[i] : nullptr;
}

KWObjectBase* DebugHandles_Object(uint64_t handle) {
  if (TagOf(handle) != kTagObject) return nullptr;
  const uint32_t i = IndexOf(handle);
  if (ObjectTable.items == nullptr || i >= static_cast<uint32_t>(ObjectTable.capacity)) return nullptr;
  // The table only lists live objects; the stamp tells a later object in the same place apart.
  KWObjectBase* o = ObjectTable.items[i];
  if (o == nullptr || (static_cast<uint32_t>(o->m_creationStamp) & 0xFFFFFFu) != CheckOf(handle)) return nullptr;
  return o;
}

void DebugHandles_Release() {
  HeldArrays& held = Held();
  for (ValueArray* a : held.arrays) Drop(a);
  held.arrays.clear();
  // The round is kept to 24 bits, as many as a handle's check holds, and skips 0: after 0xFFFFFF
  // comes 1.
  held.round = (held.round + 1) & 0xFFFFFFu;
  if (held.round == 0) held.round = 1;
}

int32_t DebugHandles_HeldCount() { return static_cast<int32_t>(Held().arrays.size()); }

// ---------------------------------------------------------------------------------------------

void Debug_WriteValue(DebugWriter& w, const RValue* value) {
  // The kind goes out with all its bits, while the switch ignores the top four. A kind that
  // reaches the default has no payload, so the reader must not expect one.
  w.U32(value->kind);
  switch (value->kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL:
      w.F64(value->real);
      break;
    case VALUE_STRING:
      w.String(value->str != nullptr ? value->str->m_text : nullptr);
      break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
      w.U64(DebugHandles_Issue(value));
      break;
    case VALUE_INT32:
      w.S32(value->v32);
      break;
    case VALUE_INT64:
      w.U64(static_cast<uint64_t>(value->v64));
      break;
    default:
      break;
  }
}

namespace {

// The name of a property slot: script-object properties are keyed by the global names' slots.
const char* NameOfSlot(int32_t slot) {
  NameHash* names = Variable_GlobalNameHash();
  if (names == nullptr) return nullptr;
  for (int32_t n = 0; n < names->m_count; ++n) {
    const char* key = nullptr;
    const int32_t* value = NameHash_GetNth(names, n, &key);
    if (value != nullptr && *value == slot) return key;
  }
  return nullptr;
}

}  // namespace

void Debug_WriteObjectProperties(DebugWriter& w, KWObjectBase* object, bool withEntries) {
  const size_t at = w.Placeholder();
  if (!withEntries || object == nullptr) return;
  uint32_t count = 0;
  std::vector<int32_t> seen;
  // A prototype chain is finite in a sound heap; the bound keeps a damaged one from looping.
  int32_t depth = 0;
  for (KWObjectBase* o = object; o != nullptr && depth < 256; o = o->m_prototype, ++depth) {
    if (o->m_properties == nullptr) continue;
    int32_t cursor = 0;
    int32_t key = 0;
    while (PropertyMap_Next(o->m_properties, &cursor, &key) != nullptr) {
      // A key met nearer the object hides the same key further up the prototype chain. It is
      // recorded before the name test, so a skipped name is not looked up again.
      bool again = false;
      for (int32_t k : seen) again = again || k == key;
      if (again) continue;
      seen.push_back(key);
      const char* name = NameOfSlot(key);
      if (name == nullptr || std::strncmp(name, "[[", 2) == 0) continue;
      RValue v;
      v.v64 = 0;
      JS_GetOwnProperty(object, &v, name);
      w.String(name);
      Debug_WriteValue(w, &v);
      // An array value just written stays reachable by its handle after this, since IssueArray
      // took a reference of its own.
      Value_Free(&v);
      ++count;
    }
  }
  w.Patch(at, count);
}

void Debug_SendObjectsByHandle(DebugReader& in, DebugWriter& out) {
  // A count larger than the request holds is cut to the entries it does hold.
  const uint32_t n = Debug_CountHeld(in.U32(), in, 8);
  out.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    // The handle is echoed before its result: 0 means it does not resolve, 1 is followed by the
    // property count and the properties.
    const uint64_t handle = in.U64();
    out.U64(handle);
    KWObjectBase* o = DebugHandles_Object(handle);
    if (o == nullptr) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    Debug_WriteObjectProperties(out, o, true);
  }
}

// ---------------------------------------------------------------------------------------------
// Sections of the call-stack reply.

void Debug_WriteObjectVariables(DebugWriter& w, KWObjectBase* object, bool withEntries, int32_t base) {
  const size_t at = w.Placeholder();
  if (!withEntries || object == nullptr) return;
  uint32_t count = 0;
  // An object with a slot array is read from it alone; the property map serves only without one.
  // Unset values are skipped, so ids can have gaps: with slots 0 and 2 set and base 0, the ids are
  // 0 and 2 and the count is 2.
  if (object->m_slots != nullptr) {
    for (int32_t i = 0; i < object->m_slotCount; ++i) {
      const RValue* v = &object->m_slots[i];
      if (v->Kind() == VALUE_UNSET) continue;
      w.S32(i + base);
      Debug_WriteValue(w, v);
      ++count;
    }
  } else if (object->m_properties != nullptr) {
    int32_t cursor = 0;
    int32_t key = 0;
    while (void* cell = PropertyMap_Next(object->m_properties, &cursor, &key)) {
      const auto* v = static_cast<const RValue*>(cell);
      if (v->Kind() == VALUE_UNSET) continue;
      w.S32(key + base);
      Debug_WriteValue(w, v);
      ++count;
    }
  }
  w.Patch(at, count);
}

void Debug_WriteLocals(DebugWriter& w, KWObjectBase* locals, bool withEntries) {
  Debug_WriteObjectVariables(w, locals, withEntries, 0);
}

void Debug_WriteGlobals(DebugWriter& w, bool withEntries) { Debug_WriteObjectVariables(w, g_GlobalObject, withEntries, 0); }

uint32_t Debug_InstanceIdOf(KWObjectBase* object) {
  // The kind test must come before the cast: m_id belongs to instances, and the pointer may refer
  // to another kind of object.
  if (object == nullptr || object->m_objectKind != OBJECT_KIND_INSTANCE) return 0;
  return static_cast<uint32_t>(static_cast<CInstance*>(object)->m_id);
}

namespace {

constexpr int32_t kMostFramesAContext = 100;

void WriteArguments(DebugWriter& w, const RValue* args, int32_t count) {
  if (args == nullptr || count < 0) count = 0;
  w.U32(static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(w, &args[i]);
}

}  // namespace

void Debug_WriteCallFrames(DebugWriter& w, VMExec* context, bool withEntries) {
  if (!withEntries) {
    // Marks a stack that was not sent, distinct from a count of 0 frames.
    w.U32(0xFFFFFFFFu);
    return;
  }
  WriteArguments(w, CurrentArguments, CurrentArgumentCount);
  const size_t at = w.Placeholder();
  uint32_t count = 0;
  for (VMExec* c = context; c != nullptr; c = c->outer) {
    // The innermost context adds no record of its own. An outer one adds one for the place it
    // stopped at, with no arguments, before its saved call frames. With two call frames in the
    // innermost context and one in a single outer context, the count is 2 + 1 + 1 = 4.
    if (c != context) {
      w.U64(Debug_CodeHandle(c->unit, 0));
      w.U32(static_cast<uint32_t>(c->pc));
      w.U32(Debug_InstanceIdOf(c->self));
      w.U32(Debug_InstanceIdOf(c->other));
      WriteArguments(w, nullptr, 0);
      Debug_WriteLocals(w, c->locals, true);
      ++count;
    }
    const int32_t most = c->callDepth < kMostFramesAContext ? c->callDepth : kMostFramesAContext;
    VMCallFrame* f = c->frame;
    for (int32_t k = 0; k < most && f != nullptr && f->buffer != nullptr; ++k) {
      w.U64(Debug_CodeHandle(f->unit, 0));
      w.U32(static_cast<uint32_t>(f->savedPc));
      w.U32(Debug_InstanceIdOf(f->self));
      w.U32(Debug_InstanceIdOf(f->other));
      WriteArguments(w, f->callerArgs, f->savedArgCount);
      Debug_WriteLocals(w, f->locals, true);
      ++count;
      f = f->previous;
    }
  }
  w.Patch(at, count);
}

void Debug_WriteDrawState(DebugWriter& w, bool withEntries) {
  if (!withEntries) {
    w.U32(0);
    return;
  }
  constexpr int32_t kStatesSent = 35;
  // 35 render states and three draw settings make 38 words. They carry no ids, so their order is
  // the reader's only key.
  w.U32(kStatesSent + 3);
  for (int32_t id = 1; id <= kStatesSent; ++id) w.U32(GPUState::GetRenderState(id));
  w.U32(g_DrawState.colour);
  w.U32(static_cast<uint32_t>(g_DrawState.alpha));
  w.U32(g_Graphics3D.mode3D ? 1u : 0u);
}

void Debug_WriteSurfaces(DebugWriter& w, bool withEntries) {
  if (!withEntries) {
    w.U32(0);
    return;
  }
  const int32_t textures = Texture_Count();
  w.S32(textures);
  // Without textures the section ends after its count; neither the application surface nor a list
  // follows.
  if (textures < 1) return;
  w.S32(g_ApplicationSurface.id);
  // The first call, with no buffer, gives the number of ids, which sizes the vector for the
  // second.
  std::vector<int32_t> ids(static_cast<size_t>(Surface_ListIds(nullptr, 0)));
  Surface_ListIds(ids.data(), static_cast<int32_t>(ids.size()));
  w.U32(static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids) w.S32(id);
}
