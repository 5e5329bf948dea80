/*
 * Hands exit codes to one global catcher, or to the process exit while none is set.
 */
#include "runner/process_end_double.h"

#include "runner/startup.h"

namespace {
ProcessEndCatcher g_catcher = nullptr;
}  // namespace

void ProcessEndDouble_Catch(ProcessEndCatcher catcher) { g_catcher = catcher; }

void Runner_EndProcess(int code) {
  if (g_catcher == nullptr) Runner_ExitProcess(code);
  g_catcher(code);
}
