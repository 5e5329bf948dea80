/*
 * Compiles patterns with PCRE2 and runs bounded matches on them, turning the library's results
 * into offsets and RegexStatus codes. Regex_Compile builds a RegexPattern that owns the code, a
 * match context holding the limits, and the JIT stack; Regex_Match adds match data on first use
 * and keeps it for later calls. Because a match writes to that state, one pattern must not be
 * matched by two threads at once.
 */
#include "platform/regex.h"

// Must come before pcre2.h, which maps its generic names to the 8-bit functions by this width.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <new>

struct RegexPattern {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  // Kept between matches: most callers ask for the same pair count every time.
  pcre2_match_data* matchData = nullptr;
  // The pair count matchData was made for, 0 while there is none; a different request makes
  // Regex_Match replace it.
  int32_t matchDataPairs = 0;
};

namespace {

// The JIT's own stack: deep enough for long subjects, still bounded.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;

// Takes negative pcre2_match results only. PCRE2's numbers differ from RegexStatus, so they are
// mapped by name, and the four resource limits share kRegexErrorLimit.
int32_t StatusOf(int rc) {
  switch (rc) {
    case PCRE2_ERROR_NOMATCH: return kRegexNoMatch;
    case PCRE2_ERROR_NULL: return kRegexErrorNull;
    case PCRE2_ERROR_BADOPTION: return kRegexErrorBadOption;
    case PCRE2_ERROR_BADMAGIC:
    case PCRE2_ERROR_BADMODE: return kRegexErrorBadMagic;
    case PCRE2_ERROR_INTERNAL: return kRegexErrorUnknownNode;
    case PCRE2_ERROR_NOMEMORY: return kRegexErrorNoMemory;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT: return kRegexErrorLimit;
    default: return kRegexErrorOther;
  }
}

}  // namespace

RegexPattern* Regex_Compile(const char* pattern, size_t length, uint32_t options, char* errorText, size_t errorSize) {
  if (errorText != nullptr && errorSize > 0) errorText[0] = '\0';
  uint32_t flags = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
  if ((options & kRegexCaseless) != 0) flags |= PCRE2_CASELESS;
  if ((options & kRegexMultiline) != 0) flags |= PCRE2_MULTILINE;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern != nullptr ? pattern : ""), length, flags,
                                   &errorCode, &errorOffset, nullptr);
  if (code == nullptr) {
    if (errorText != nullptr && errorSize > 0) {
      // A message too long for the buffer also answers below zero but leaves cut text there, so
      // the fallback is for an empty buffer only.
      if (pcre2_get_error_message(errorCode, reinterpret_cast<PCRE2_UCHAR*>(errorText), errorSize) < 0 &&
          errorText[0] == '\0') {
        std::strncpy(errorText, "pattern does not compile", errorSize - 1);
        errorText[errorSize - 1] = '\0';
      }
    }
    return nullptr;
  }
  // A pattern the JIT refuses is still matched, by the interpreter.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto* compiled = new (std::nothrow) RegexPattern;
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  if (compiled == nullptr || context == nullptr) {
    // Either allocation may have failed; delete and the PCRE2 free functions accept null.
    delete compiled;
    pcre2_match_context_free(context);
    pcre2_code_free(code);
    if (errorText != nullptr && errorSize > 0) {
      std::strncpy(errorText, "out of memory", errorSize - 1);
      errorText[errorSize - 1] = '\0';
    }
    return nullptr;
  }
  pcre2_set_match_limit(context, kRegexMatchLimit);
  pcre2_set_heap_limit(context, kRegexHeapLimitKiB);
  compiled->code = code;
  compiled->context = context;
  compiled->jitStack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
  // The context only points at the stack, so the stack must live as long as the context. Without
  // one the JIT uses its small default on the machine stack.
  if (compiled->jitStack != nullptr) pcre2_jit_stack_assign(context, nullptr, compiled->jitStack);
  return compiled;
}

void Regex_Free(RegexPattern* pattern) {
  if (pattern == nullptr) return;
  pcre2_match_data_free(pattern->matchData);
  pcre2_jit_stack_free(pattern->jitStack);
  pcre2_match_context_free(pattern->context);
  pcre2_code_free(pattern->code);
  delete pattern;
}

// The count leaves out the whole match, so a caller wanting every group passes Regex_Match a
// pairCapacity of this plus one.
int32_t Regex_CaptureCount(const RegexPattern* pattern) {
  if (pattern == nullptr) return 0;
  uint32_t count = 0;
  if (pcre2_pattern_info(pattern->code, PCRE2_INFO_CAPTURECOUNT, &count) != 0) return 0;
  return static_cast<int32_t>(count);
}

int32_t Regex_Match(RegexPattern* pattern, const char* subject, size_t length, size_t start, int32_t* pairs,
                    int32_t pairCapacity) {
  if (pattern == nullptr || subject == nullptr || pairs == nullptr || pairCapacity <= 0) return kRegexErrorNull;
  if (pattern->matchData == nullptr || pattern->matchDataPairs != pairCapacity) {
    pcre2_match_data_free(pattern->matchData);
    pattern->matchData = pcre2_match_data_create(static_cast<uint32_t>(pairCapacity), nullptr);
    pattern->matchDataPairs = pattern->matchData != nullptr ? pairCapacity : 0;
    if (pattern->matchData == nullptr) return kRegexErrorNoMemory;
  }
  for (int32_t i = 0; i < pairCapacity * 2; ++i) pairs[i] = -1;
  const int rc = pcre2_match(pattern->code, reinterpret_cast<PCRE2_SPTR>(subject), length, start, 0,
                             pattern->matchData, pattern->context);
  if (rc < 0) return StatusOf(rc);
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(pattern->matchData);
  // A result of 0 means the vector was too small, yet the pairs that fit are filled.
  const int32_t set = rc == 0 ? pairCapacity : rc;
  for (int32_t i = 0; i < set; ++i) {
    // For (a)|(b) on "b" with capacity 3, rc is 3 and the vector holds 0, 1, unset, unset, 0, 1,
    // so pair 1 stays -1, -1.
    if (vector[2 * i] == PCRE2_UNSET) continue;
    pairs[2 * i] = static_cast<int32_t>(vector[2 * i]);
    pairs[2 * i + 1] = static_cast<int32_t>(vector[2 * i + 1]);
  }
  return rc;
}
