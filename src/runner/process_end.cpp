// Alone in its file: a test program catches the runner's exits in place of this.
#include "runner/startup.h"

void Runner_EndProcess(int code) { Runner_ExitProcess(code); }
