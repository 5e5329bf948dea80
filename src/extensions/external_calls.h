// The calls of external functions through pointers of their exact types: every real/text mix of up
// to four arguments and 5 to 16 reals, each with a real or a text result.
#pragma once
#include <cstdint>

struct ExternalArgument {
  double real;
  const char* pointer;  // a text's bytes or a pointer value; null for anything else
};

// Call `function` with argc arguments, argument i passed as its pointer when textArgs[i] is set and
// as its real otherwise. False (nothing called) for a shape without a call: more than 16
// arguments, a negative count, or a text among more than four.
bool ExternalCall_Real(void* function, int32_t argc, const bool* textArgs, const ExternalArgument* args, double* out);
bool ExternalCall_Text(void* function, int32_t argc, const bool* textArgs, const ExternalArgument* args,
                       const char** out);
