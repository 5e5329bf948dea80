#include "actions/actions_install.h"

#include "actions/action_builtins.h"
#include "actions/action_state.h"

namespace {

constexpr BuiltinGroupRow kBuiltins[] = {{kRZLAction, &Action_RegisterFunctions}};
// A new pass of the game starts without the actions' particle ids and relative flag.
constexpr ResetStepRow kResets[] = {{kArchiveResetActions, &ActionState_Reset}};

}  // namespace

const SubsystemRecord kActionsSubsystem = {
    .name = "actions",
    .resetSteps = kResets,
    .builtins = kBuiltins,
};
