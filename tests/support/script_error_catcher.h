// Test support: turns fatal script errors into observable messages so a test can go on after them.
#pragma once
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "runtime/value.h"

// While alive, the runner behaves as a headless child game: a fatal error is reported (its text is
// collected here) and the raising routine returns, so the caller's default result can be checked.
class ScriptErrorCatcher {
 public:
  ScriptErrorCatcher()
      : savedState_(g_ErrorState), savedServices_(g_Services), savedHeadless_(g_ConsoleSettings.headless) {
    Messages().clear();
    Place().clear();
    g_ErrorState.lastErrorText = nullptr;
    g_ErrorState.captureFlag = 0;
    g_ErrorState.abortFlag = 0;
    g_ErrorState.isChildGame = 1;
    g_ConsoleSettings.headless = true;
    g_Services.gameEnd = &OnGameEnd;
  }
  ~ScriptErrorCatcher() {
    SharedString_Drop(g_ErrorState.lastErrorText);
    g_ErrorState = savedState_;
    g_Services = savedServices_;
    g_ConsoleSettings.headless = savedHeadless_;
  }
  ScriptErrorCatcher(const ScriptErrorCatcher&) = delete;
  ScriptErrorCatcher& operator=(const ScriptErrorCatcher&) = delete;

  // The messages raised so far, oldest first; Take() also forgets them.
  const std::vector<std::string>& Raised() const { return Messages(); }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(Messages());
    return out;
  }
  // The place line of the last report of interpreted code, "" when it had none.
  static const std::string& LastPlace() { return Place(); }
  // The one message raised since the last Take, "" when none, "<n errors>" when several.
  std::string TakeOne() {
    std::vector<std::string> m = Take();
    if (m.empty()) return "";
    if (m.size() > 1) return "<" + std::to_string(m.size()) + " errors>";
    return m[0];
  }

 private:
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static std::string& Place() {
    static std::string place;
    return place;
  }
  // A fatal error in a child game ends the game: the report is complete by then.
  static void OnGameEnd() {
    std::string report;
    if (g_ErrorState.lastErrorText != nullptr && g_ErrorState.lastErrorText->m_text != nullptr) {
      report = g_ErrorState.lastErrorText->m_text;
    }
    // The message sits between the heading's ":\n\n\n" and the closing line of '#'.
    const std::string closing = "\n" + std::string(92, '#');
    size_t start = report.find(":\n\n\n");
    start = start == std::string::npos ? 0 : start + 4;
    size_t end = report.find(closing, start);
    if (end == std::string::npos) end = report.size();
    std::string message = report.substr(start, end - start);
    // Interpreted code adds a line naming its place ("at unit" or " at file (line n) - text").
    const size_t last = message.rfind('\n');
    Place().clear();
    if (last != std::string::npos &&
        (message.compare(last + 1, 3, "at ") == 0 || message.compare(last + 1, 4, " at ") == 0)) {
      Place() = message.substr(last + 1);
      message.resize(last);
    }
    Messages().push_back(message);
    g_ErrorState.abortFlag = 0;  // a fatal error silences the rest of the run otherwise
  }

  ErrorState savedState_;
  RuntimeServices savedServices_;
  bool savedHeadless_;
};

// While alive, errors are captured as during a debugger watch: nothing is reported, the raising
// routine returns and only the pending flag shows that something was raised.
class ScriptErrorCapture {
 public:
  ScriptErrorCapture() : savedCapture_(g_ErrorState.captureFlag), savedPending_(g_ErrorState.pendingError) {
    g_ErrorState.captureFlag = 1;
    g_ErrorState.pendingError = 0;
  }
  ~ScriptErrorCapture() {
    g_ErrorState.captureFlag = savedCapture_;
    g_ErrorState.pendingError = savedPending_;
  }
  ScriptErrorCapture(const ScriptErrorCapture&) = delete;
  ScriptErrorCapture& operator=(const ScriptErrorCapture&) = delete;

  // Whether an error was raised since the last call.
  bool TakeRaised() {
    const bool raised = g_ErrorState.pendingError != 0;
    g_ErrorState.pendingError = 0;
    return raised;
  }

 private:
  uint8_t savedCapture_;
  uint8_t savedPending_;
};
