// The instance part of the builtin variables.
#pragma once

// Hands the instance variables' accessors to the builtin-variable registration.
void World_ProvideVariables();
