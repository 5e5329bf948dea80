/*
 * Turns a raw function address and an argument list known only at run time into a typed C++ call.
 * Both entry points go through Call, which checks the shape and then either grows a parameter pack
 * whose types follow textArgs or, above four arguments, picks an all-real call from a table by
 * argc. On false, out is left untouched.
 */
#include "extensions/external_calls.h"

#include <array>
#include <cstddef>
#include <utility>

#include "extensions/external_functions.h"

namespace {

// Up to four arguments: each position is a double or a text pointer, so every mix is a type of
// its own; the pack grows by one argument per step until argc is reached.
template <typename R, typename... Passed>
R CallMixed(void* function, const ExternalArgument* args, const bool* textArgs, int32_t argc, Passed... passed) {
  constexpr int32_t k = static_cast<int32_t>(sizeof...(Passed));
  // This compile-time bound ends the recursion; the run-time test on argc alone would let the
  // compiler instantiate ever longer packs.
  if constexpr (k < kExternalMaxMixedArguments) {
    if (k < argc) {
      // With argc 2 and a text first, the pack grows from () to (const char*) to (const char*,
      // double), and then the call is made.
      if (textArgs[k]) return CallMixed<R>(function, args, textArgs, argc, passed..., args[k].pointer);
      return CallMixed<R>(function, args, textArgs, argc, passed..., args[k].real);
    }
  }
  return reinterpret_cast<R (*)(Passed...)>(function)(passed...);
}

template <size_t>
using Real = double;

template <typename R, size_t... I>
R CallReals(void* function, const ExternalArgument* args, std::index_sequence<I...>) {
  return reinterpret_cast<R (*)(Real<I>...)>(function)(args[I].real...);
}

template <typename R, size_t N>
R CallRealsOf(void* function, const ExternalArgument* args) {
  return CallReals<R>(function, args, std::make_index_sequence<N>{});
}

template <typename R>
using RealsCall = R (*)(void*, const ExternalArgument*);

template <typename R, size_t... N>
constexpr std::array<RealsCall<R>, sizeof...(N)> RealsTable(std::index_sequence<N...>) {
  return {&CallRealsOf<R, N>...};
}

template <typename R>
bool Call(void* function, int32_t argc, const bool* textArgs, const ExternalArgument* args, R* out) {
  // One entry more than the maximum, so argc itself is the index.
  static constexpr auto kReals = RealsTable<R>(std::make_index_sequence<kExternalMaxArguments + 1>{});
  if (function == nullptr || argc < 0 || argc > kExternalMaxArguments) return false;
  if (argc <= kExternalMaxMixedArguments) {
    *out = CallMixed<R>(function, args, textArgs, argc);
    return true;
  }
  for (int32_t i = 0; i < argc; ++i) {
    if (textArgs[i]) return false;
  }
  *out = kReals[static_cast<size_t>(argc)](function, args);
  return true;
}

}  // namespace

bool ExternalCall_Real(void* function, int32_t argc, const bool* textArgs, const ExternalArgument* args, double* out) {
  return Call<double>(function, argc, textArgs, args, out);
}

bool ExternalCall_Text(void* function, int32_t argc, const bool* textArgs, const ExternalArgument* args,
                       const char** out) {
  return Call<const char*>(function, argc, textArgs, args, out);
}
