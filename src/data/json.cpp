#include "data/json.h"

#include <json-c/json.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/ds_core.h"
#include "data/ds_handlers.h"
#include "runtime/services.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// The structures being converted, outermost first: a structure met again on its own path is a
// cycle and becomes null instead of recursing without end.
struct EncodePath {
  std::vector<const void*> items;

  bool Holds(const void* p) const {
    for (const void* q : items) {
      if (q == p) return true;
    }
    return false;
  }
  bool Enter(const void* p) {
    if (static_cast<int32_t>(items.size()) >= kJsonMaxDepth || Holds(p)) return false;
    items.push_back(p);
    return true;
  }
  void Leave() { items.pop_back(); }
};

json_object* FromValue(EncodePath& path, const RValue* v);

json_object* FromList(EncodePath& path, CDS_List* list) {
  if (!path.Enter(list)) return nullptr;
  const int32_t n = list->GetCount();
  json_object* node = json_object_new_array_ext(n > 0 ? n : 1);
  for (int32_t i = 0; i < n; ++i) json_object_array_add(node, FromValue(path, list->GetItem(i)));
  path.Leave();
  return node;
}

// The member name of a key: strings as they are, numbers as the decimal text of their integer part.
bool KeyText(const RValue* key, char* scratch, size_t capacity, const char** text) {
  switch (key->Kind()) {
    case VALUE_STRING:
      *text = key->str != nullptr && key->str->m_text != nullptr ? key->str->m_text : "";
      return true;
    case VALUE_REAL:
    case VALUE_BOOL:
      snprintf(scratch, capacity, "%lld", static_cast<long long>(Real_TruncInt64(key->real)));
      *text = scratch;
      return true;
    case VALUE_INT32:
      snprintf(scratch, capacity, "%d", key->v32);
      *text = scratch;
      return true;
    case VALUE_INT64:
      snprintf(scratch, capacity, "%lld", static_cast<long long>(key->v64));
      *text = scratch;
      return true;
    default:
      return false;  // no member name: the entry is left out
  }
}

json_object* FromMap(EncodePath& path, DsMap* map) {
  if (!path.Enter(map)) return nullptr;
  json_object* node = json_object_new_object();
  char scratch[32];
  for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
    const char* key = nullptr;
    if (!KeyText(&e->key, scratch, sizeof scratch, &key)) continue;
    // A repeated member name (keys 1.2 and 1.7) keeps the later value.
    json_object_object_add(node, key, FromValue(path, &e->value));
  }
  path.Leave();
  return node;
}

json_object* FromArray(EncodePath& path, const ValueArray* array) {
  if (!path.Enter(array)) return nullptr;
  json_object* node = json_object_new_array();
  for (int32_t r = 0; r < array->rowCount; ++r) {
    const ArrayRow& row = array->rows[r];
    for (int32_t c = 0; c < row.length; ++c) json_object_array_add(node, FromValue(path, &row.cells[c]));
  }
  path.Leave();
  return node;
}

json_object* FromValue(EncodePath& path, const RValue* v) {
  if (v == nullptr) return nullptr;
  switch (Ds_MarkKind(*v)) {
    case kDsKindMap: {
      const double id = v->real;
      if (!(id >= 0 && id < 2147483648.0)) return nullptr;
      auto* map = static_cast<DsMap*>(DsMapTable.Get(static_cast<int32_t>(id)));
      return map != nullptr ? FromMap(path, map) : nullptr;
    }
    case kDsKindList: {
      const double id = v->real;
      if (!(id >= 0 && id < 2147483648.0)) return nullptr;
      auto* list = static_cast<CDS_List*>(DsListTable.Get(static_cast<int32_t>(id)));
      return list != nullptr ? FromList(path, list) : nullptr;
    }
    default:
      break;
  }
  switch (v->Kind()) {
    case VALUE_REAL:
      return json_object_new_double(v->real);
    case VALUE_INT32:
      return json_object_new_int(v->v32);
    case VALUE_INT64:
      return json_object_new_int64(v->v64);
    case VALUE_BOOL:
      return json_object_new_boolean(v->real != 0 ? 1 : 0);
    case VALUE_STRING: {
      const char* text = v->str != nullptr && v->str->m_text != nullptr ? v->str->m_text : "";
      return json_object_new_string(text);
    }
    case VALUE_ARRAY:
      return v->arr != nullptr ? FromArray(path, v->arr) : json_object_new_array();
    case VALUE_PTR: {
      char text[32];
      snprintf(text, sizeof text, "%p", v->ptr);
      return json_object_new_string(text);
    }
    case VALUE_OBJECT:
      return g_ScriptObjects.objectToJson(v);
    default:
      return nullptr;  // undefined (an explicit null), vectors, accessors, null, iterators
  }
}

// ---- The serialiser ----

void WriteEscaped(std::string& out, const char* s, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const char* escape = nullptr;
    char unicode[7];
    switch (c) {
      case '\b': escape = "\\b"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '"': escape = "\\\""; break;
      case '/': escape = "\\/"; break;
      case '\\': escape = "\\\\"; break;
      default:
        if (c < 32) {
          unicode[0] = '\\';
          unicode[1] = 'u';
          unicode[2] = '0';
          unicode[3] = '0';
          unicode[4] = kHex[c >> 4];
          unicode[5] = kHex[c & 15];
          unicode[6] = '\0';
          escape = unicode;
        }
        break;
    }
    if (escape == nullptr) continue;
    out.append(s + run, i - run);
    out.append(escape);
    run = i + 1;
  }
  out.append(s + run, n - run);
  out.push_back('"');
}

void WriteDouble(std::string& out, double d) {
  // "%f" of any double: at most 309 integer digits, a sign, a point and six decimals.
  char text[400];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 6);
  out.append(text, r.ptr);
}

void WriteNode(std::string& out, const json_object* node) {
  if (node == nullptr) {
    out.append("null");
    return;
  }
  switch (json_object_get_type(node)) {
    case json_type_null:
      out.append("null");
      break;
    case json_type_boolean:
      out.append(json_object_get_boolean(node) ? "true" : "false");
      break;
    case json_type_double:
      WriteDouble(out, json_object_get_double(node));
      break;
    case json_type_int: {
      char text[32];
      const int64_t i = json_object_get_int64(node);
      if (i == INT64_MAX && json_object_get_uint64(node) > static_cast<uint64_t>(INT64_MAX)) {
        snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(json_object_get_uint64(node)));
      } else {
        snprintf(text, sizeof text, "%lld", static_cast<long long>(i));
      }
      out.append(text);
      break;
    }
    case json_type_string:
      WriteEscaped(out, json_object_get_string(const_cast<json_object*>(node)),
                   static_cast<size_t>(json_object_get_string_len(node)));
      break;
    case json_type_object: {
      out.push_back('{');
      bool first = true;
      json_object_object_foreach(const_cast<json_object*>(node), key, value) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back(' ');
        WriteEscaped(out, key, strlen(key));
        out.append(": ");
        WriteNode(out, value);
      }
      out.append(" }");
      break;
    }
    case json_type_array: {
      out.push_back('[');
      const size_t n = json_object_array_length(node);
      for (size_t i = 0; i < n; ++i) {
        out.append(i == 0 ? " " : ", ");
        WriteNode(out, json_object_array_get_idx(node, i));
      }
      out.append(" ]");
      break;
    }
  }
}

// ---- JSON to structures (DsMutex held by the callers) ----

RValue MarkedId(int32_t id, uint32_t mark) {
  RValue v;
  v.real = id;
  v.flags = 0;
  v.kind = VALUE_REAL | mark;
  return v;
}

// New structures of one conversion. DsMutex is held throughout and the conversion only fills
// slots, so every slot below the last one taken stays taken: each search for the lowest empty slot
// starts there instead of at 0.
struct DecodeContext {
  int32_t mapFrom = 0;
  int32_t listFrom = 0;

  int32_t NewList() {
    const int32_t id = DsListTable.TakeSlot(listFrom);
    DsListTable.slots[id] = new CDS_List();
    listFrom = id + 1;
    return id;
  }
  int32_t NewMap() {
    const int32_t id = DsMapTable.TakeSlot(mapFrom);
    DsMapTable.slots[id] = new DsMap();
    mapFrom = id + 1;
    return id;
  }
};

void ArrayInto(DecodeContext& ctx, json_object* array, CDS_List* list);
void ObjectInto(DecodeContext& ctx, json_object* object, DsMap* map);

// The value of a member or element: a new structure marked as owned, or a scalar.
void NodeToValue(DecodeContext& ctx, json_object* node, RValue* value) {
  if (json_object_is_type(node, json_type_object)) {
    const int32_t id = ctx.NewMap();
    ObjectInto(ctx, node, static_cast<DsMap*>(DsMapTable.slots[id]));
    *value = MarkedId(id, kDsMapMark);
  } else if (json_object_is_type(node, json_type_array)) {
    const int32_t id = ctx.NewList();
    ArrayInto(ctx, node, static_cast<CDS_List*>(DsListTable.slots[id]));
    *value = MarkedId(id, kDsListMark);
  } else {
    Json_ToValue(node, value);
  }
}

void ObjectInto(DecodeContext& ctx, json_object* object, DsMap* map) {
  if (!json_object_is_type(object, json_type_object)) return;
  json_object_object_foreach(object, key, member) {
    if (member == nullptr || json_object_is_type(member, json_type_null)) continue;
    RValue value;
    Value_Clear(&value);
    NodeToValue(ctx, member, &value);
    RValue name;
    Value_Clear(&name);
    Value_SetString(&name, key);
    if (!map->Add(&name, &value) && Ds_MarkKind(value) != 0) {
      // A repeated member name keeps its first value; the structure made for this one goes.
      DsOwnedList owned;
      owned.AddMarked(value);
      Ds_DestroyOwned(&owned, nullptr);
      ctx = DecodeContext();
    }
    Value_Free(&name);
    if (Ds_MarkKind(value) == 0) Value_Free(&value);
  }
}

void ArrayInto(DecodeContext& ctx, json_object* array, CDS_List* list) {
  if (!json_object_is_type(array, json_type_array)) return;
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; ++i) {
    json_object* element = json_object_array_get_idx(array, i);
    RValue value;
    Value_Clear(&value);
    if (element == nullptr || json_object_is_type(element, json_type_null)) {
      value.real = 0;
      value.kind = VALUE_REAL;
    } else {
      NodeToValue(ctx, element, &value);
    }
    list->Add(&value);
    if (Ds_MarkKind(value) == 0) Value_Free(&value);
  }
}

json_object* WrapAsDefault(json_object* value) {
  json_object* root = json_object_new_object();
  json_object_object_add(root, "default", value);
  return root;
}

json_object* WrapTextAsDefault(const char* text, size_t length) {
  if (length > static_cast<size_t>(INT_MAX)) length = static_cast<size_t>(INT_MAX);
  return WrapAsDefault(json_object_new_string_len(text, static_cast<int>(length)));
}

// json-c's parse of the text; with wholeText, bytes after the value other than white space make
// it fail.
json_object* Parse(const char* text, size_t length, bool wholeText, int32_t depth) {
  json_object* node = nullptr;
  size_t end = 0;
  if (!Json_Tokenize(text, length, depth, &node, &end)) return nullptr;
  if (wholeText && Json_SkipSpace(text + end, 1, static_cast<int64_t>(length - end)) != text + length) {
    json_object_put(node);
    return nullptr;
  }
  return node;
}

// ---- Integers beyond 64 bits ----

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumberChar(char c) { return IsDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// Whether the digits (an optional '-' first) hold a value beyond int64 (negative) or uint64.
bool BeyondSixtyFourBits(const char* digits, size_t n) {
  const bool negative = n > 0 && digits[0] == '-';
  size_t from = negative ? 1 : 0;
  while (from + 1 < n && digits[from] == '0') ++from;
  const char* limit = negative ? "9223372036854775808" : "18446744073709551615";
  const size_t limitLength = std::strlen(limit);
  const size_t count = n - from;
  if (count != limitLength) return count > limitLength;
  return std::memcmp(digits + from, limit, count) > 0;
}

// Where integers end (byte offsets) that json-c would clamp to 64 bits: number tokens made only of
// digits (and a leading '-') outside strings and comments.
std::vector<size_t> OverlongIntegerEnds(const char* text, size_t length) {
  std::vector<size_t> ends;
  size_t i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < length && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
      size_t j = i + 2;
      while (j + 1 < length && !(text[j] == '*' && text[j + 1] == '/')) ++j;
      i = j + 2;
    } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
      while (i < length && text[i] != '\n') ++i;
    } else if (IsDigit(c) || (c == '-' && i + 1 < length && IsDigit(text[i + 1]))) {
      size_t j = i + 1;
      bool integer = true;
      for (; j < length && IsNumberChar(text[j]); ++j) integer = integer && IsDigit(text[j]);
      if (integer && BeyondSixtyFourBits(text + i, j - i)) ends.push_back(j);
      i = j;
    } else {
      ++i;
    }
  }
  return ends;
}

bool IsSpaceChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool Json_Tokenize(const char* text, size_t length, int32_t depth, json_object** tree, size_t* parseEnd) {
  *tree = nullptr;
  *parseEnd = 0;
  const std::vector<size_t> ends = OverlongIntegerEnds(text, length);
  // Each such integer gets ".0", which makes json-c read it as the double it is.
  std::string widened;
  if (!ends.empty()) {
    widened.reserve(length + 2 * ends.size());
    size_t from = 0;
    for (const size_t end : ends) {
      widened.append(text + from, end - from);
      widened.append(".0");
      from = end;
    }
    widened.append(text + from, length - from);
  }
  const char* source = ends.empty() ? text : widened.c_str();
  const size_t sourceLength = ends.empty() ? length : widened.size();
  if (sourceLength >= static_cast<size_t>(INT_MAX)) return false;
  json_tokener* tok = json_tokener_new_ex(depth);
  if (tok == nullptr) return false;
  // The terminator is handed over too, so that a value at the very end (a number) is complete.
  json_object* node = json_tokener_parse_ex(tok, source, static_cast<int>(sourceLength) + 1);
  // A text that ends inside a value (json_tokener_continue) is no JSON either.
  const bool parsed = json_tokener_get_error(tok) == json_tokener_success;
  size_t end = json_tokener_get_parse_end(tok);
  json_tokener_free(tok);
  // Back to the caller's bytes: less the two added before the stop.
  size_t at = end;
  for (size_t k = 0; k < ends.size(); ++k) {
    const size_t added = ends[k] + 2 * k;  // where the k-th ".0" starts in the widened text
    if (end >= added + 2) {
      at -= 2;
    } else if (end > added) {
      at = ends[k];
      break;
    } else {
      break;
    }
  }
  *parseEnd = at < length ? at : length;
  if (!parsed) {
    json_object_put(node);
    return false;
  }
  *tree = node;
  return true;
}

json_object* Json_FromValue(const RValue* value) {
  DsLock lock;
  EncodePath path;
  return FromValue(path, value);
}

json_object* Json_FromDsList(CDS_List* list) {
  if (list == nullptr) return nullptr;
  DsLock lock;
  EncodePath path;
  return FromList(path, list);
}

json_object* Json_FromDsMap(DsMap* map) {
  if (map == nullptr) return nullptr;
  DsLock lock;
  EncodePath path;
  return FromMap(path, map);
}

char* Json_WriteText(const json_object* node, size_t* length) {
  std::string out;
  WriteNode(out, node);
  char* text = static_cast<char*>(MemoryManager::Allocate(out.size() + 1, __FILE__, __LINE__, false));
  memcpy(text, out.data(), out.size());
  text[out.size()] = '\0';
  if (length != nullptr) *length = out.size();
  return text;
}

void Json_ToValue(json_object* node, RValue* result) {
  if (node == nullptr) {
    Value_SetUndefined(result);
    return;
  }
  switch (json_object_get_type(node)) {
    case json_type_null:
      Value_SetUndefined(result);
      break;
    case json_type_boolean:
      Value_SetReal(result, json_object_get_boolean(node) ? 1 : 0);
      break;
    case json_type_double:
      Value_SetReal(result, json_object_get_double(node));
      break;
    case json_type_int: {
      const int64_t i = json_object_get_int64(node);
      if (i == INT64_MAX && json_object_get_uint64(node) > static_cast<uint64_t>(INT64_MAX)) {
        Value_SetReal(result, static_cast<double>(json_object_get_uint64(node)));
        break;
      }
      const double d = static_cast<double>(i);
      // A real when the double holds the integer exactly; otherwise all 64 bits as an int64.
      if (d < 9223372036854775808.0 && static_cast<int64_t>(d) == i) {
        Value_SetReal(result, d);
      } else {
        Value_Free(result);
        result->v64 = i;
        result->flags = 0;
        result->kind = VALUE_INT64;
      }
      break;
    }
    case json_type_string:
      Value_SetString(result, json_object_get_string(node));
      break;
    case json_type_object:
    case json_type_array:
      break;
  }
}

void Json_ArrayToDsList(json_object* node, const char* key, CDS_List* list) {
  if (node == nullptr || list == nullptr) return;
  if (key != nullptr && !json_object_object_get_ex(node, key, &node)) return;
  DsLock lock;
  DecodeContext ctx;
  ArrayInto(ctx, node, list);
}

int32_t Json_ArrayToNewDsList(json_object* node, const char* key) {
  DsLock lock;
  const int32_t id = DecodeContext().NewList();
  Json_ArrayToDsList(node, key, static_cast<CDS_List*>(DsListTable.slots[id]));
  return id;
}

void Json_ObjectToDsMap(json_object* node, DsMap* map) {
  if (node == nullptr || map == nullptr) return;
  DsLock lock;
  DecodeContext ctx;
  ObjectInto(ctx, node, map);
}

int32_t Json_ObjectToNewDsMap(json_object* node) {
  DsLock lock;
  DecodeContext ctx;
  const int32_t id = ctx.NewMap();
  ObjectInto(ctx, node, static_cast<DsMap*>(DsMapTable.slots[id]));
  return id;
}

bool Json_EncodeDsMapText(int32_t mapId, char** slot) {
  DsLock lock;
  if (mapId < 0 || mapId >= DsMapTable.count) return false;
  auto* map = static_cast<DsMap*>(DsMapTable.slots[mapId]);
  if (map == nullptr) return false;
  EncodePath path;
  json_object* root = FromMap(path, map);
  char* text = Json_WriteText(root, nullptr);
  json_object_put(root);
  Memory_Free(*slot);
  *slot = text;
  return true;
}

json_object* Json_DecodeRoot(const char* text, size_t length) {
  const char* end = text + length;
  const char* first = Json_SkipSpace(text, 1, static_cast<int64_t>(length));
  if (first < end) {
    // first is not white space, so the backward skip stops at it at the latest.
    const char* last = Json_SkipSpace(end - 1, -1, end - 1 - first);
    if (*first == '{' && *last == '}') {
      if (json_object* root = Parse(text, length, false, JSON_TOKENER_DEFAULT_DEPTH)) {
        if (json_object_is_type(root, json_type_object)) return root;
        json_object_put(root);
      }
    } else if (*first == '[' && *last == ']') {
      // The array is read as the member "default", one level down. One that does not parse so is
      // no map: the text read, wrapped once more as a string, would hold double quotes.
      json_object* array = Parse(text, length, true, JSON_TOKENER_DEFAULT_DEPTH - 1);
      if (array != nullptr && json_object_is_type(array, json_type_array)) return WrapAsDefault(array);
      json_object_put(array);
      return nullptr;
    }
  }
  // A text that is not JSON and holds a double quote cannot be wrapped as a JSON string without
  // breaking it: no map.
  if (std::memchr(text, '"', length) != nullptr) return nullptr;
  // Anything else is the member "default" holding the whole text, built as a node so that
  // backslashes in the text stay as they are.
  return WrapTextAsDefault(text, length);
}

const char* Json_SkipSpace(const char* position, int32_t step, int64_t count) {
  for (int64_t i = 0; i < count && IsSpaceChar(*position); ++i) position += step;
  return position;
}

int32_t Json_DecodeTextOrNumber(const char* text, double number) {
  json_object* root = nullptr;
  if (text != nullptr) {
    root = Json_DecodeRoot(text, strlen(text));
  } else {
    char digits[400];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, 2);
    root = WrapTextAsDefault(digits, static_cast<size_t>(r.ptr - digits));
  }
  if (root == nullptr) return -1;
  const int32_t id = Json_ObjectToNewDsMap(root);
  json_object_put(root);
  return id;
}
