// The runner's exits, linked into the runner tests in place of the library's (process_end_double.cpp):
// they end the process unless a test catches them.
#pragma once

using ProcessEndCatcher = void (*)(int code);
// Null lets the exits end the process again.
void ProcessEndDouble_Catch(ProcessEndCatcher catcher);
