/*
 * Carries a script error from where it is raised to the dialog, the console and the end of the
 * game. Error_Raise formats the message, Error_Report wraps it with the event, the interpreted
 * place and the call stack, and Error_Display shows, logs and records it, starting the quit when
 * the error aborts. g_ErrorState steers the path: a capture stops Error_Raise at once with just a
 * pending mark, and the abort flag mutes later reports until it is cleared.
 */
#include "runtime/error.h"
#include "runtime/event_names.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/error_dialog.h"
#include "platform/timing.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/debug_info.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "runtime/vm_interface.h"

StackTraceFrame* g_StackTraceHead = nullptr;
// Dialogs are on until -noerrors or a watch evaluation turns them off.
ErrorState g_ErrorState = [] {
  ErrorState s{};
  s.dialogsOn = 1;
  return s;
}();
ShaderErrorContext g_ShaderErrorContext{nullptr, false};

void Error_SetShaderContext(const ShaderErrorContext& context) { g_ShaderErrorContext = context; }
void Error_SetPending(bool on) { g_ErrorState.pendingError = on ? 1 : 0; }
void Error_SetEveryErrorAborts(bool on) { g_ErrorState.everyErrorAborts = on ? 1 : 0; }

// While a capture runs, Error_Raise comes back to its caller, which must go on to a usable result.
// Keep the returned state for Error_EndCapture, which puts the earlier flags back.
ErrorCapture Error_BeginCapture() {
  const ErrorCapture saved{g_ErrorState.captureFlag, g_ErrorState.dialogsOn};
  g_ErrorState.captureFlag = 1;
  g_ErrorState.dialogsOn = 0;
  g_ErrorState.pendingError = 0;
  return saved;
}

// The pending mark is cleared here, so a caller has to read it before ending the capture.
void Error_EndCapture(const ErrorCapture& saved) {
  g_ErrorState.pendingError = 0;
  g_ErrorState.captureFlag = saved.captureFlag;
  g_ErrorState.dialogsOn = saved.dialogsOn;
}

void Error_SetDialogs(bool on) { g_ErrorState.dialogsOn = on ? 1 : 0; }
void Error_ClearAbort() { g_ErrorState.abortFlag = 0; }
void Error_SetChildGame(bool on) { g_ErrorState.isChildGame = on ? 1 : 0; }

namespace {

constexpr const char kHashLine[] =
    "############################################################################################\n";
constexpr const char kDashLine[] =
    "--------------------------------------------------------------------------------------------\n";
constexpr const char kUnderscores[] = "___________________________________________";

constexpr size_t kMessageSize = 1024;
constexpr size_t kBodySize = 32768;

struct DialogRecord {
  std::string text;
  bool mayIgnore = false;
};
DialogRecord g_dialog;
// Formats into a buffer of `size` bytes, cutting what does not fit.
std::string FormatCut(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length it needed, not the length it wrote: a 10-character result with a
// size of 8 gives n = 10 and keeps 7, as the last byte holds the terminator.
std::string FormatCut(size_t size, const char* format, ...) {
  std::string out(size, '\0');
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out.data(), size, format, args);
  va_end(args);
  if (n < 0) n = 0;
  out.resize(static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1);
  return out;
}

}  // namespace

// Unlinks through the frame's own link, so popping an outer frame also drops the ones still above
// it.
void StackTrace_Pop(StackTraceFrame* frame) {
  if (frame != nullptr) g_StackTraceHead = frame->previous;
}

const char* Error_DialogText() { return g_dialog.text.c_str(); }

void ErrorForm_Create() {}

void Spine_ErrorHook(const char* text) { DebugConsole.Output("Spine Error:%s\n", text != nullptr ? text : ""); }

void Error_Raise(const char* format, ...) {
  if (g_ErrorState.captureFlag) {
    g_ErrorState.pendingError = 1;
    return;
  }
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  Error_RaiseText(message, 1);
}

// For a child game this returns after Game_End, so code after a raise still runs there; otherwise
// the process exits here.
void Error_RaiseText(const char* message, int exitCode) {
  Error_Report(message, true);
  if (g_ErrorState.isChildGame) {
    Game_End();
    return;
  }
  std::exit(exitCode);
}

namespace {

// The line of the report that names where interpreted code was: its file (or unit) and source line
// when the unit has a line table, else the unit alone; empty when no interpreted run is current.
// An object's event named as the file gives the action number its trailing digits.
std::string InterpretedPlace(int32_t* action) {
  const CCode* unit = nullptr;
  int32_t offset = 0;
  if (!g_VM.vmCurrentPlace(&unit, &offset) || unit == nullptr) return "";
  const char* name = unit->m_name != nullptr ? unit->m_name : "";
  if (unit->m_lineTable == nullptr) return std::string("at ") + name + "\n";
  // An offset before the first entry finds none, which still gives a printable place: line -1 and
  // the unknown-source text.
  const DebugLineEntry* entry = DebugInfo_FindLineEntry(unit->m_lineTable, offset);
  char* file = nullptr;
  const int32_t line = DebugInfo_LineOfOffset(entry, unit->m_text, &file);
  const std::string text = DebugInfo_SourceLineText(entry, unit->m_text);
  const std::string where = file != nullptr ? file : name;
  delete[] file;
  if (where.rfind("rzl_Object", 0) == 0) {
    // For a name such as rzl_Object4_12 the scan stops after the underscore and the action becomes
    // 12; without trailing digits the caller's number stays.
    size_t digits = where.size();
    while (digits > 0 && where[digits - 1] >= '0' && where[digits - 1] <= '9') --digits;
    if (digits < where.size()) *action = static_cast<int32_t>(std::strtol(where.c_str() + digits, nullptr, 10));
  }
  return FormatCut(kBodySize, " at %s (line %d) - %s\n", where.c_str(), line, text.c_str());
}

}  // namespace

void Error_Report(const char* message, bool fatal) {
  if (message == nullptr) message = "";
  const char* head = fatal ? "FATAL " : "";
  // InterpretedPlace may replace this number, so it has to run before the body is formatted.
  int32_t action = g_ErrorState.actionNumber + 1;
  const std::string place = InterpretedPlace(&action);

  std::string call = kDashLine;
  for (const StackTraceFrame* f = g_StackTraceHead; f != nullptr; f = f->previous) {
    const char* name = f->name != nullptr ? f->name : "";
    char line[32];
    call += "called from - ";
    call += name;
    if (f->line < 0) {
      call += "\n";
    } else {
      std::snprintf(line, sizeof line, " (line %d)\n", f->line);
      call += line;
    }
  }

  // The event type picks the heading: -1 stands for a shader compilation and uses
  // g_ShaderErrorContext, 100000 for a time line, whose index and step come in objectIndex and
  // eventNumber, and other values for an object's event.
  const EventContext& ctx = g_EventContext;
  std::string body;
  if (ctx.eventType == -1) {
    const char* shaderHead = g_ShaderErrorContext.fragment
                                 ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                 : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
    const char* name = g_ShaderErrorContext.name != nullptr ? g_ShaderErrorContext.name : "";
    body = FormatCut(kBodySize, "%s%s\n\n\n%s\n", shaderHead, name, message);
  } else if (ctx.eventType == 100000) {
    body = FormatCut(kBodySize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", head, action,
                     ctx.eventNumber, TimeLine_GetName(ctx.objectIndex), message);
  } else {
    body = FormatCut(kBodySize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", head, action,
                     Event_Name(ctx.eventType, ctx.eventNumber), Object_GetName(ctx.objectIndex), message);
  }

  std::string report = kHashLine;
  report += body;
  report += "\n";
  report += place;
  report += kHashLine;
  report += call;

  if (!g_ErrorState.abortFlag) Error_Display(report.c_str(), fatal);
}

// An error that need not abort leaves the choice to the dialog. Headless or with dialogs off there
// is none, and the game goes on unless everyErrorAborts is set.
void Error_Display(const char* text, bool abort) {
  if (g_ErrorState.abortFlag) return;
  if (text == nullptr) text = "";
  if (g_ErrorState.everyErrorAborts) abort = true;
  if (!g_ConsoleSettings.headless) {
    Window_LeaveFullscreenForDialog();
    if (g_ErrorState.dialogsOn) {
      if (abort) {
        Error_FormatDialogText(text, false);
      } else {
        abort = Error_FormatDialogText(text, true);
      }
    }
  }
  // Keys held while the dialog was up would otherwise stay down.
  IO_Clear();
  SharedString_Drop(g_ErrorState.lastErrorText);
  g_ErrorState.lastErrorText = SharedString_New(text);
  // A capture keeps the error off the console, but its text and the errorOccurred flag are still
  // recorded.
  if (!g_ErrorState.captureFlag) {
    OutputConsole.Output("ERROR!!! :: %s\n", text);
    if (g_ConsoleSettings.headless) {
      std::string notice = "ERROR!!! :: ";
      notice += text;
      Console_HeadlessNotice(notice.c_str());
    }
  }
  g_ErrorState.errorOccurred = 1;
  if (abort) {
    g_ErrorState.abortFlag = 1;
    RunState_SetPendingRoomChange(-400);
    Platform_PostQuit();
  }
}

// True means abort, which is also the answer when Error_ShowDialog may not open a box. The text
// stays in g_dialog, where Error_ShowDialog and Error_DialogText read it.
bool Error_FormatDialogText(const char* text, bool mayIgnore) {
  Window_LeaveFullscreenForDialog();
  if (text == nullptr) text = "";
  // Sized from the text: tab expansion can make the dialog text several times longer.
  std::string out = "\r\n";
  out += kUnderscores;
  out += "\r\n";
  std::string line;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '\r' || c == '\n') {
      out += line;
      out += "\r\n";
      line.clear();
      if (p[1] == '\r' || p[1] == '\n') ++p;
    } else if (c == '\t') {
      line.append(7, ' ');
    } else {
      line += c;
    }
  }
  out += line;
  g_dialog.text = std::move(out);
  g_dialog.mayIgnore = mayIgnore;

  // The debugger takes the place of the box, and false lets an ignorable error pass without an
  // abort.
  if (Debugger_IsConnected()) {
    Debugger_ShowError(g_dialog.text.c_str());
    return false;
  }
  return Error_ShowDialog() == 1;
}

int32_t Error_ShowDialog() {
  // A headless runner or one with dialogs off never puts a box on screen.
  if (g_ConsoleSettings.headless || !g_ErrorState.dialogsOn) return 1;
  // Two rounds of 100 ms let waiting window messages be handled before the box opens.
  for (int i = 0; i < 2; ++i) {
    Timing_SleepMs(100);
    ProcessMessages();
  }
  // The desktop's box: 1 Abort, 0 Ignore (offered only when the error may be ignored).
  return Platform_ShowErrorDialog(g_dialog.text.c_str(), g_dialog.mayIgnore);
}
