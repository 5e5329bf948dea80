// The runner's side of the window (input/window.h): the pump as ProcessMessages runs it, which acts
// on what the events asked of the run.
#pragma once

// Installs the pump as ProcessMessages (g_Services.processMessages, which the frame wait also
// pumps), the quit post as Platform_PostQuit (g_Services.postQuit) and the caption message boxes
// carry (g_Services.windowCaption).
void Runner_InstallWindowServices();
// One pump of the window: a quit (the window closed, or a stop signal) ends the main loop
// (Run_QuitPumped); the window's loss of activation to another program asks for a pause
// (Platform_RequestPause).
void Runner_ProcessMessages();
