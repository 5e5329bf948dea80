#pragma once

// Fills g_ScriptObjects with the object runtime's conversions, property reads and calls.
void ScriptObj_Install();
