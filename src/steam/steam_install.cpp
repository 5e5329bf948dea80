#include "steam/steam_install.h"

#include "steam/steam_binding.h"

namespace {

// After the shader and vertex-format builtins, before the late push-notification rows.
constexpr BuiltinGroupRow kBuiltins[] = {{kRZLShaders, &Steam_RegisterFunctions}};

}  // namespace

const SubsystemRecord kSteamSubsystem = {
    .name = "steam",
    .builtins = kBuiltins,
};
