// Its own library may include the handlers' header and call a handler by name.
#include "alpha/alpha_builtins.h"

RZL_BUILTIN(F_AlphaOne) { F_AlphaTwo(result, self, other, argc, args); }
