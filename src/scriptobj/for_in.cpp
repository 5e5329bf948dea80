#include "scriptobj/for_in.h"

#include <json-c/json.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/ds_core.h"
#include "data/json.h"
#include "runtime/gc.h"
#include "runtime/hash.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "scriptobj/array_store.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

void SetName(RValue* result, const char* text) {
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_STRING;
  result->str = SharedString_New(text);
}

void CopyCell(RValue* out, const RValue* cell) {
  out->v64 = 0;
  Value_Copy(out, cell);
  out->flags = cell->flags & ~kValueFlagOwnsPointee;
}

bool SameKindAndPayload(const RValue* a, const RValue* b) { return a->Kind() == b->Kind() && a->v64 == b->v64; }

}  // namespace

ForInIterator::ForInIterator(KWObjectBase* object, int32_t attributeMask) : m_object(object), m_mask(attributeMask) {
  if (object == nullptr || object->m_slotCount == 0 || object->m_properties == nullptr) m_state = 2;
}

ForInIterator::~ForInIterator() { delete m_sub; }

bool ForInIterator::NextRaw(RValue* name, RValue* cell) {
  if (m_state == 2) return false;
  if (m_state == 0) {
    const PropertyMap* map = m_object->m_properties;
    if (m_position == 0 && m_keys.empty() && map != nullptr) {
      // Names come in the order they were first numbered (a JSON text's keys in their order), not
      // in the order the hash keeps them.
      int32_t cursor = 0;
      int32_t key = 0;
      while (PropertyMap_Next(map, &cursor, &key) != nullptr) m_keys.push_back(key);
      std::sort(m_keys.begin(), m_keys.end());
    }
    const auto count = static_cast<int32_t>(m_keys.size());
    if (m_position < count) {
      const int32_t key = m_keys[static_cast<size_t>(m_position)];
      const int32_t index = map != nullptr ? PropertyMap_FindIndex(map, key) : -1;
      const auto* entry = index >= 0 ? static_cast<const RValue*>(map->m_entries[index].m_value) : nullptr;
      ++m_position;
      if (m_position >= count) {
        m_state = m_object->m_slotCount < 2 ? 2 : 1;
        m_position = 0;
      }
      if (JS_IsInternalSlotKey(key) || entry == nullptr) {
        JS_SetUndefined(name);  // internal slots have no name
        return true;
      }
      // Names are numbered where the slot lookup of this object numbers them.
      const bool instanceNames = m_object == g_GlobalObject && !g_GCEnabled;
      SetName(name, Variable_NameOfSlot(nullptr, instanceNames ? kVariableModeInstance : kVariableModeGlobal,
                                        key + kVariableSlotBase));
      CopyCell(cell, entry);
      return true;
    }
    m_state = m_object->m_slotCount < 2 ? 2 : 1;
    m_position = 0;
    if (m_state == 2) return false;
  }
  KWObjectBase* store = JS_InternalSlotObject(m_object, 1);
  // An array's walk covers its real cells only: past them every element is a hole or undefined
  // without attributes, and a length of four billion must not make four billion steps.
  int32_t count = store != nullptr ? store->m_slotCount : 0;
  if (const JSElementStore* elements = JS_ArrayStoreOf(m_object)) {
    count = static_cast<int32_t>(std::min<uint32_t>(elements->m_length, static_cast<uint32_t>(elements->m_slotCount)));
  }
  if (m_object->m_slotCount >= 2 && store != nullptr && count >= 1 && m_position < count) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_position);
    SetName(name, text);
    CopyCell(cell, store->GetSlotDirect(m_position));
    if (++m_position >= count) m_state = 2;
    return true;
  }
  SetName(name, "");
  m_state = 2;
  return true;
}

bool ForInIterator::Next(RValue* result) {
  while (m_state != 2) {
    RValue name;
    RValue cell;
    JS_SetUndefined(&name);
    JS_SetUnset(&cell);
    if (!NextRaw(&name, &cell)) break;
    bool yield = false;
    const char* text = name.Kind() == VALUE_STRING ? Value_GetText(&name) : nullptr;
    if (text != nullptr && !(m_internalNames == 0 && std::strlen(text) > 2 && text[0] == '[' && text[1] == '[')) {
      const bool candidate = cell.Kind() != VALUE_UNSET && ((m_mask & 1) == 0 || (cell.flags & m_mask) != 0);
      if (candidate && m_origin == nullptr) {
        yield = true;
      } else if (candidate) {
        // A name of an ancestor counts only when nothing nearer hides it.
        RValue fromOrigin;
        RValue fromHere;
        ScriptObj_GetProperty(m_origin, &fromOrigin, text);
        ScriptObj_GetProperty(m_object, &fromHere, text);
        yield = SameKindAndPayload(&fromOrigin, &fromHere);
        Value_Free(&fromOrigin);
        Value_Free(&fromHere);
      }
    }
    Value_Free(&cell);
    if (yield) {
      *result = name;
      return true;
    }
    Value_Free(&name);
    JS_SetUndefined(result);
  }
  if (m_recursing == 0) return false;
  if (m_sub == nullptr) {
    KWObjectBase* prototype = m_object->m_prototype;
    if (prototype == nullptr) return false;
    m_sub = new ForInIterator(prototype, m_mask);
    m_sub->m_recursing = 1;
    m_sub->m_origin = m_origin != nullptr ? m_origin : m_object;
  }
  const bool more = m_sub->Next(result);
  if (!more) {
    delete m_sub;
    m_sub = nullptr;
    // The walk is over: asking again must not start the prototype's walk anew.
    m_recursing = 0;
  }
  return more;
}

namespace {

// The objects being converted, outermost first.
std::vector<const KWObjectBase*>& ConversionPath() {
  static std::vector<const KWObjectBase*> path;
  return path;
}

}  // namespace

json_object* JS_ObjectToJson(const RValue* objectValue) {
  KWObjectBase* object = JS_ObjectOf(objectValue);
  if (object == nullptr) return nullptr;
  std::vector<const KWObjectBase*>& path = ConversionPath();
  for (const KWObjectBase* o : path) {
    if (o == object) return nullptr;  // a cycle: JSON null instead of recursing without end
  }
  if (static_cast<int32_t>(path.size()) >= kJsonMaxDepth) return nullptr;
  path.push_back(object);
  json_object* node = json_object_new_object();
  ForInIterator it(object, 1);
  RValue name;
  while (it.Next(&name)) {
    const char* text = Value_GetText(&name);
    RValue value;
    ScriptObj_GetProperty(object, &value, text);
    json_object_object_add(node, text, Json_FromValue(&value));
    Value_Free(&value);
    Value_Free(&name);
  }
  path.pop_back();
  return node;
}

namespace {

// What json-c prints for a double node: %.17g (in the C locale), ".0" after an integer, NaN and the infinities by name.
void AppendJsonDouble(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  // to_chars with a precision writes what printf's %.*g writes in the C locale, without its cost.
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 17);
  if (r.ec != std::errc()) return;
  const std::string_view written(text, static_cast<size_t>(r.ptr - text));
  out += written;
  if (written.find('.') == std::string_view::npos && written.find('e') == std::string_view::npos) out += ".0";
}

// A text as json-c quotes it: the short escapes, "\/" for "/", \u00xx below a space.
void AppendJsonString(std::string& out, const char* s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* run = s;
  for (const char* p = s; *p != 0; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    const char* escape = nullptr;
    switch (c) {
      case '\b': escape = "\\b"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      case '\f': escape = "\\f"; break;
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '/': escape = "\\/"; break;
      default:
        if (c >= 0x20) continue;
        break;
    }
    out.append(run, static_cast<size_t>(p - run));
    run = p + 1;
    if (escape != nullptr) {
      out += escape;
    } else {
      const char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(unicode, sizeof unicode);
    }
  }
  out.append(run);
  out.push_back('"');
}

// json-c's spaced printing of a node (null: "null").
void AppendJsonNode(std::string& out, json_object* node) {
  out += node != nullptr ? json_object_to_json_string_ext(node, JSON_C_TO_STRING_SPACED) : "null";
}

bool WriteObjectJson(const RValue* objectValue, std::string& out);

// A member's value as Json_FromValue makes it and json-c prints it; kinds written here directly,
// the rest (structures, arrays, pointers) through a node of their own.
void WriteValueJson(const RValue* v, std::string& out) {
  switch (v->Kind()) {
    case VALUE_REAL:
      if (Ds_MarkKind(*v) != 0) break;
      AppendJsonDouble(out, v->real);
      return;
    case VALUE_BOOL:
      out += v->real != 0 ? "true" : "false";
      return;
    case VALUE_INT32:
      out += std::to_string(v->v32);
      return;
    case VALUE_INT64:
      out += std::to_string(v->v64);
      return;
    case VALUE_STRING:
      AppendJsonString(out, v->str != nullptr && v->str->m_text != nullptr ? v->str->m_text : "");
      return;
    case VALUE_OBJECT:
      if (!WriteObjectJson(v, out)) out += "null";
      return;
    case VALUE_ARRAY:
    case VALUE_PTR:
      break;
    default:
      out += "null";
      return;
  }
  json_object* node = Json_FromValue(v);
  AppendJsonNode(out, node);
  json_object_put(node);
}

// JS_ObjectToJson printed as json-c prints it, without making the nodes; false where that gives
// null (no object, a cycle, too deep). Names from elements or from prototypes may repeat one
// before them, which json-c keeps once: such an object is made as nodes and printed by json-c.
bool WriteObjectJson(const RValue* objectValue, std::string& out) {
  KWObjectBase* object = JS_ObjectOf(objectValue);
  if (object == nullptr) return false;
  std::vector<const KWObjectBase*>& path = ConversionPath();
  for (const KWObjectBase* o : path) {
    if (o == object) return false;
  }
  if (static_cast<int32_t>(path.size()) >= kJsonMaxDepth) return false;
  const size_t start = out.size();
  path.push_back(object);
  out += "{";
  bool members = false;
  bool plain = true;
  ForInIterator it(object, 1);
  RValue name;
  while (it.Next(&name)) {
    // A name of the object's own map: the walk is still in it, or has just left it after this one
    // (the position starts again at 0; an element or a prototype's name leaves it past 0).
    if (it.m_sub != nullptr || (it.m_state != 0 && it.m_position != 0)) {
      Value_Free(&name);
      plain = false;
      break;
    }
    const char* text = Value_GetText(&name);
    out += members ? ", " : " ";
    members = true;
    AppendJsonString(out, text);
    out += ": ";
    RValue value;
    ScriptObj_GetProperty(object, &value, text);
    WriteValueJson(&value, out);
    Value_Free(&value);
    Value_Free(&name);
  }
  path.pop_back();
  if (!plain) {
    out.resize(start);
    json_object* node = JS_ObjectToJson(objectValue);
    AppendJsonNode(out, node);
    json_object_put(node);
    return true;
  }
  out += " }";
  return true;
}

}  // namespace

bool JS_ObjectWriteJson(const RValue* objectValue, std::string* out) { return WriteObjectJson(objectValue, *out); }
