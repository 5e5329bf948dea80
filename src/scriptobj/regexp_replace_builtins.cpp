// The pattern forms of String.prototype.replace and split.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/builtin_kit.h"
#include "runtime/containers.h"
#include "runtime/convert.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "scriptobj/regexp_builtins.h"
#include "scriptobj/regexp_internal.h"
#include "scriptobj/result_array.h"
#include "scriptobj/string_object.h"

namespace {

// A global replace keeps this many matches; text after the last kept one is copied unchanged.
constexpr size_t kMaxMatchRecords = 100;

// Holds a copy of one match's offsets, so the search buffer can be reused for the next match. The
// offsets point into the subject, which must stay alive until the output is built.
struct MatchRecord {
  int32_t pairCount;
  int32_t pairs[kRegExpWidePairs * 2];
  int32_t Start() const { return pairs[0]; }
  int32_t End() const { return pairs[1]; }
};

const char* TextOrEmpty(const RValue* v) {
  const char* t = Value_GetText(v);
  return t != nullptr ? t : "";
}

// Pair n of a record as text; a group that took no part gives nothing.
void AppendPair(std::string* out, const char* subject, const MatchRecord& m, int32_t n) {
  // The index is not checked here; n must be below kRegExpWidePairs.
  const int32_t from = m.pairs[2 * n];
  if (from < 0) return;
  out->append(subject + from, static_cast<size_t>(m.pairs[2 * n + 1] - from));
}

// The replacement is read to its length (a zero byte inside it is copied); it is terminated there.
void ExpandTemplate(std::string* out, const char* replacement, size_t replacementLength, const char* subject,
                    int32_t length, const MatchRecord& m) {
  for (const char* r = replacement; r < replacement + replacementLength; ++r) {
    if (*r != '$') {
      out->push_back(*r);
      continue;
    }
    // At the last character this reads the terminator, so the replacement must be zero-terminated.
    const char next = r[1];
    if (next == '$') {
      out->push_back('$');
      ++r;
    } else if (next == '&') {
      AppendPair(out, subject, m, 0);
      ++r;
    } else if (next == '`') {
      out->append(subject, static_cast<size_t>(m.Start()));
      ++r;
    } else if (next == '\'') {
      out->append(subject + m.End(), static_cast<size_t>(length - m.End()));
      ++r;
    } else if (next >= '0' && next <= '9') {
      int32_t n = next - '0';
      ++r;
      // A second digit is taken only when the match has at least 10 pairs. With 12 pairs "$11" is
      // group 11; with 3 pairs it is group 1 followed by the text "1".
      if (m.pairCount >= 10 && r[1] >= '0' && r[1] <= '9') {
        n = n * 10 + (r[1] - '0');
        ++r;
      }
      if (n < m.pairCount && n < kRegExpWidePairs) AppendPair(out, subject, m, n);
    } else if (next == '\0') {
      // Either the end of the template or a zero byte inside it. r is not advanced, so an inner
      // zero byte is copied by the next pass.
      out->push_back('$');
    } else {
      out->push_back('$');
      out->push_back(next);
      ++r;
    }
  }
}

// The function form's replacement: false when the call threw.
bool AppendCalled(std::string* out, CScriptRef* f, const char* subject, const RValue* subjectValue,
                  const MatchRecord& m) {
  // The function receives the matched text, the groups, the match's byte offset and the whole
  // subject: 2 pairs make 4 arguments.
  const int32_t count = m.pairCount + 2;
  std::vector<RValue> args(static_cast<size_t>(count));
  for (int32_t i = 0; i < m.pairCount; ++i) {
    const int32_t from = m.pairs[2 * i];
    JS_SetTextOfLength(&args[static_cast<size_t>(i)], from >= 0 ? subject + from : "",
                       from >= 0 ? m.pairs[2 * i + 1] - from : 0);
  }
  JS_SetReal(&args[static_cast<size_t>(m.pairCount)], m.Start());
  args[static_cast<size_t>(m.pairCount) + 1].v64 = 0;
  Value_Copy(&args[static_cast<size_t>(m.pairCount) + 1], subjectValue);
  RValue called;
  JS_SetUndefined(&called);
  const int32_t code = JS_CallFunction(g_GlobalObject, &called, f, count, args.data());
  // The arguments are released before the code is examined, so a throwing call frees them too.
  for (RValue& a : args) Value_Free(&a);
  if (code == 2) {
    Value_Free(&called);
    return false;
  }
  // The returned value is appended as plain text; "$" sequences in it are not expanded.
  StringBuilder text;
  StringBuilder_AppendValue(&text, &called);
  if (text.m_text != nullptr) out->append(text.m_text, static_cast<size_t>(text.m_length));
  StringBuilder_Free(&text);
  Value_Free(&called);
  return true;
}

}  // namespace

int32_t JS_RegExpExecAt(KWObjectBase* regexp, const char* subject, int32_t length, int32_t* pairs, int32_t capacity,
                        int32_t* pairCount, int32_t start) {
  // A start past length also comes back negative, which is how the global loop in JS_RegExpReplace
  // ends. On that path *pairCount is left untouched.
  const int32_t rc = JS_RegExpSearch(regexp, subject, length, start, pairs, capacity, RegExpErrorTexts::kCommon);
  RValue lastIndex;
  if (rc < 0) {
    JS_SetReal(&lastIndex, 0);
    JS_Put(regexp, &lastIndex, "lastIndex", false);
    return -1;
  }
  JS_SetReal(&lastIndex, pairs[1]);
  JS_Put(regexp, &lastIndex, "lastIndex", true);
  *pairCount = rc;
  return pairs[1];
}

// Works in two passes: every match is collected first, then the output is built. A replacement
// function therefore runs after the searching is over and cannot disturb it by changing
// "lastIndex".
void JS_RegExpReplace(RValue* result, KWObjectBase* regexp, const RValue* subjectValue, const RValue* replaceValue) {
  RValue globalValue;
  JS_Get(regexp, &globalValue, "global");
  const bool global = Arg_GetBool(&globalValue, 0);
  Value_Free(&globalValue);
  CScriptRef* function = JS_FunctionOf(replaceValue);
  RValue replacement;
  JS_SetUnset(&replacement);
  // A replacement that is not a function is converted to text once, before any search, so a
  // failing conversion leaves "lastIndex" unchanged.
  if (function == nullptr) {
    const int32_t code = F_JS_ToString(&replacement, replaceValue);
    if (code != 0) {
      if (code == 1) JS_ThrowTypeError("NoMessage");
      return;
    }
  }
  const char* subject = TextOrEmpty(subjectValue);
  const int32_t length = JS_TextLength(subjectValue);
  std::vector<MatchRecord> records;
  MatchRecord m{};
  if (!global) {
    if (JS_RegExpExecAt(regexp, subject, length, m.pairs, kRegExpWidePairs, &m.pairCount, 0) >= 0) records.push_back(m);
  } else {
    RValue zero;
    JS_SetReal(&zero, 0);
    JS_Put(regexp, &zero, "lastIndex", false);
    int32_t start = 0;
    for (;;) {
      const int32_t end = JS_RegExpExecAt(regexp, subject, length, m.pairs, kRegExpWidePairs, &m.pairCount, start);
      if (end < 0) break;
      // Searching goes on after the records are full, because the final miss is what puts
      // "lastIndex" back to 0.
      if (records.size() < kMaxMatchRecords) records.push_back(m);
      // An empty match at start must step one byte on or the loop would not end. An empty pattern
      // on "ab" matches at 0, 1 and 2, then start 3 fails; replacing with "-" gives "-a-b-".
      start = end == start ? end + 1 : end;
    }
  }
  if (records.empty()) {
    Value_Free(&replacement);
    result->v64 = 0;
    Value_Copy(result, subjectValue);
    result->flags = 0;
    return;
  }
  std::string out(subject, static_cast<size_t>(records[0].Start()));
  for (size_t i = 0; i < records.size(); ++i) {
    const MatchRecord& me = records[i];
    if (function != nullptr) {
      // Nothing has been written to *result at this point, and replacement is still unset in the
      // function form, so there is nothing to free.
      if (!AppendCalled(&out, function, subject, subjectValue, me)) return;
    } else {
      ExpandTemplate(&out, TextOrEmpty(&replacement), static_cast<size_t>(JS_TextLength(&replacement)), subject,
                     length, me);
    }
    // After the last kept record the gap runs to the end of the subject, which carries over all
    // remaining text.
    const int32_t next = i + 1 < records.size() ? records[i + 1].Start() : length;
    // A later record never starts before this one ends; copy nothing if it would.
    if (next > me.End()) out.append(subject + me.End(), static_cast<size_t>(next - me.End()));
  }
  Value_Free(&replacement);
  JS_SetTextOfLength(result, out.data(), static_cast<int32_t>(out.size()));
}

void JS_RegExpSplit(KWObjectBase* array, KWObjectBase* regexp, const char* subject, uint32_t limit, int32_t size) {
  int32_t pairs[kRegExpWidePairs * 2];
  // An empty subject gives no elements when the pattern matches empty text, and otherwise a single
  // empty one.
  if (size == 0) {
    const int32_t rc = JS_RegExpSearch(regexp, subject, 0, 0, pairs, kRegExpWidePairs, RegExpErrorTexts::kCommon);
    if (rc <= 0) JS_ResultArrayAppendText(array, subject, 0);
    return;
  }
  // p is where the pending piece begins and j is where the next search starts. Splitting "a,b" by
  // (,) finds 1 to 2, appends "a" and the group ",", sets both to 2, finds no more and appends
  // "b".
  int32_t p = 0;
  int32_t j = 0;
  while (j != size) {
    const int32_t rc = JS_RegExpSearch(regexp, subject, size, j, pairs, kRegExpWidePairs, RegExpErrorTexts::kCommon);
    // The search is unanchored: no match from j means none from any later byte either.
    if (rc < 0) break;
    if (rc == 0) {
      // Too many groups for the vector: no split here, nor at any start up to this match's.
      j = pairs[0] >= j ? pairs[0] + 1 : j + 1;
      continue;
    }
    const int32_t matchStart = pairs[0];
    const int32_t e = pairs[1];
    // A match ending where the piece begins would cut off nothing, so the search moves one byte
    // on. An empty pattern on "ab" skips 0, cuts "a" at 1, skips 1 again and leaves "b" as the
    // tail.
    if (e == p || e > size) {
      ++j;
      continue;
    }
    JS_ResultArrayAppendText(array, subject + p, matchStart - p);
    // The length is compared only after an append and only for equality, so limit must be at least
    // 1 and above the array's length on entry.
    if (JS_ResultArrayLength(array) == limit) return;
    p = e;
    // Groups count towards the limit as well, so the result may stop in the middle of one match's
    // groups.
    for (int32_t i = 1; i < rc; ++i) {
      const int32_t from = pairs[2 * i];
      JS_ResultArrayAppendText(array, from >= 0 ? subject + from : "", from >= 0 ? pairs[2 * i + 1] - from : 0);
      if (JS_ResultArrayLength(array) == limit) return;
    }
    j = e;
  }
  // The tail is appended even when empty: "a," split by a comma gives "a" and "".
  JS_ResultArrayAppendText(array, subject + p, size - p);
}
