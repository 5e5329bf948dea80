// For-in enumeration of a script object's names, and the conversion of script objects to JSON.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value.h"

class KWObjectBase;
struct json_object;

class ForInIterator {
 public:
  ForInIterator(KWObjectBase* object, int32_t attributeMask);
  explicit ForInIterator(KWObjectBase* object) : ForInIterator(object, 1) {}
  ~ForInIterator();
  ForInIterator(const ForInIterator&) = delete;
  ForInIterator& operator=(const ForInIterator&) = delete;

  // The next raw entry: its name (a new string value, or the empty name) and a copy of its cell
  // (unset when there is none); false once done.
  bool NextRaw(RValue* name, RValue* cell);
  // The next name to yield as a new string value; false at the end.
  bool Next(RValue* result);

  KWObjectBase* m_object;
  int32_t m_state = 0;  // 0 named properties, 1 elements, 2 done
  int32_t m_position = 0;
  int32_t m_mask;
  uint8_t m_recursing = 0;
  uint8_t m_internalNames = 0;
  KWObjectBase* m_origin = nullptr;
  ForInIterator* m_sub = nullptr;
  std::vector<int32_t> m_keys;  // the property map's keys in walk order, taken at the start
};

// A new JSON object of the object's own enumerable properties; an object already on the
// conversion path (a cycle) gives null (JSON null).
json_object* JS_ObjectToJson(const RValue* objectValue);
// The text json-c prints (spaced, as json_object_to_json_string does) for JS_ObjectToJson's object,
// appended to *out without making the object; false, with nothing appended, where the conversion
// gives null.
bool JS_ObjectWriteJson(const RValue* objectValue, std::string* out);
