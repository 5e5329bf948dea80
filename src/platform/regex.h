// Regular expressions over PCRE2 (8-bit, no UTF): a pattern is compiled once, with the JIT where it
// takes the pattern, and matched as bytes with its work bounded, so a runaway pattern ends with a
// status instead of taking the process with it.
#pragma once
#include <cstddef>
#include <cstdint>

struct RegexPattern;

// Compile options beside the fixed ECMAScript-style ones (\u escapes, [] and [^] classes, unset
// back references match the empty text).
constexpr uint32_t kRegexCaseless = 1u << 0;
constexpr uint32_t kRegexMultiline = 1u << 1;

// Match results below zero, by meaning.
enum RegexStatus : int32_t {
  kRegexNoMatch = -1,
  kRegexErrorNull = -2,
  kRegexErrorBadOption = -3,
  kRegexErrorBadMagic = -4,
  kRegexErrorUnknownNode = -5,
  kRegexErrorNoMemory = -6,
  kRegexErrorLimit = -7,  // the match, depth, heap or JIT stack limit ran out
  kRegexErrorOther = -8,
};

// The bounds every match runs under: steps of the matcher and KiB of backtracking memory.
constexpr uint32_t kRegexMatchLimit = 10000000;
constexpr uint32_t kRegexHeapLimitKiB = 64 * 1024;

// Null when the pattern does not compile; errorText then holds the library's message (always
// terminated, cut to errorSize).
RegexPattern* Regex_Compile(const char* pattern, size_t length, uint32_t options, char* errorText, size_t errorSize);
void Regex_Free(RegexPattern* pattern);
int32_t Regex_CaptureCount(const RegexPattern* pattern);

// One unanchored search of subject[0, length) from byte start. pairs receives 2 x pairCapacity
// offsets: pair k is (start, end) of the whole match (k 0) or of group k, both -1 when the group took
// no part or lies past the result. Answers the number of pairs set (1 + the last group that took
// part), 0 when pairCapacity was too small to hold them, or a RegexStatus.
int32_t Regex_Match(RegexPattern* pattern, const char* subject, size_t length, size_t start, int32_t* pairs,
                    int32_t pairCapacity);
