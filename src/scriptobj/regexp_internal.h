// What the RegExp files share: the compiled pattern of a RegExp object and the one search that
// every matching method makes.
#pragma once
#include <cstdint>

#include "platform/regex.h"
#include "runtime/object.h"

// Pair capacities: 33 pairs for exec, replace and split, 10 for test and search.
constexpr int32_t kRegExpWidePairs = 33;
constexpr int32_t kRegExpNarrowPairs = 10;

// Which text a matcher error prints: search spells "unknown", the other methods "unkown".
enum class RegExpErrorTexts { kCommon, kSearch };

inline RegexPattern* JS_RegExpPattern(KWObjectBase* regexp) {
  return regexp != nullptr ? static_cast<RegexPattern*>(regexp->m_regexData1) : nullptr;
}

// One unanchored search of subject[0, length) from start: the pair count (>= 0) or -1. Starts
// outside [0, length] never match; a matcher error prints its text on the debug console and ends
// the search as no match, rather than being retried at a later byte.
int32_t JS_RegExpSearch(KWObjectBase* regexp, const char* subject, int32_t length, int32_t start, int32_t* pairs,
                        int32_t capacity, RegExpErrorTexts texts);
