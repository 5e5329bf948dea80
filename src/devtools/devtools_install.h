// The developer tools' share of the process: the profiler's slots of g_DevTools.
#pragma once

void DevTools_Install();
