// Script-object mode's view of the runner: which builtin variables are global, the accessor
// properties every instance gets for the others, and the "resource" object of asset names.
#pragma once

class CInstance;

// The name is one of the 126 builtin variables held by the global side.
bool IsBuiltinVariableName(const char* name);
// Gives the instance an accessor property (attributes 1) for every registered builtin variable that
// is not global, in table order.
void JS_CreateInstanceAccessors(CInstance* instance);
// The object of every existing asset's name and index, as the global object's "resource".
void JS_CreateResourceObject();
