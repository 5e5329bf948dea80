// Script errors: the stack trace that compiled scripts keep, the fatal error, the report and its
// dialog.
#pragma once
#include <cstdint>

struct SharedString;

struct StackTraceFrame {
  StackTraceFrame* previous;
  const char* name;
  int32_t line;  // -1 when there is no line
};
// Innermost frame; compiled code pushes and pops its own frames.
extern StackTraceFrame* g_StackTraceHead;
// The frame was made with the head as its previous one.
inline void StackTrace_Push(StackTraceFrame* frame) { g_StackTraceHead = frame; }
void StackTrace_Pop(StackTraceFrame* frame);

struct ErrorState {
  uint8_t captureFlag;        // a debugger watch is evaluating: record, do not report
  uint8_t pendingError;
  SharedString* pendingErrorText;
  uint8_t abortFlag;          // once set, later errors are silent
  uint8_t errorOccurred;      // error_occurred
  SharedString* lastErrorText;  // error_last
  uint8_t everyErrorAborts;
  uint8_t dialogsOn;
  uint8_t isChildGame;        // a fatal error ends the child game instead of the process
  int32_t actionNumber;       // stays 0 in compiled games
};
extern ErrorState g_ErrorState;
// -noerrors turns the dialogs off.
void Error_SetDialogs(bool on);
// Later errors speak again (the game that aborted is left for another).
void Error_ClearAbort();
// A child game's fatal error ends it instead of the process.
void Error_SetChildGame(bool on);

// The shader being compiled while the event type is -1; set by the shader compiler.
struct ShaderErrorContext {
  const char* name;
  bool fragment;  // else the vertex shader
};
extern ShaderErrorContext g_ShaderErrorContext;
void Error_SetShaderContext(const ShaderErrorContext& context);
// The error a script left for its caller to see (set on or cleared).
void Error_SetPending(bool on);
void Error_SetEveryErrorAborts(bool on);
// Errors recorded, not reported, for a debugger's watch; the end puts back the switches as they were.
struct ErrorCapture {
  uint8_t captureFlag;
  uint8_t dialogsOn;
};
ErrorCapture Error_BeginCapture();
void Error_EndCapture(const ErrorCapture& saved);

// The fatal script error every builtin and the compiled game use. Returns only while errors are
// captured or in a child game.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Error_Raise past its capture test, for a formatted message: the report, then the end of a child
// game or of the process with exitCode (1 for compiled code and builtins, -1 for the interpreter).
void Error_RaiseText(const char* message, int exitCode);
void Error_Report(const char* message, bool fatal);
void Error_Display(const char* text, bool abort);
bool Error_FormatDialogText(const char* text, bool mayIgnore);
int32_t Error_ShowDialog();
void ErrorForm_Create();

// The text the dialog shows, as laid out by Error_FormatDialogText.
const char* Error_DialogText();

void Spine_ErrorHook(const char* text);
