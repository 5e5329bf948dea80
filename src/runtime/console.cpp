/*
 * Prints formatted text to standard output and appends it to optional log files. TConsole and the
 * start-up console both hand their arguments to ConsoleWrite, which formats them, picks a log by
 * its debug flag and obeys the process-wide settings that the Console_Set functions fill. TConsole
 * then formats the same arguments again for the developer tools. TErrStreamConsole stays apart
 * from this path and gathers its text in a memory block that it owns and enlarges.
 */
#include "runtime/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file_io.h"
#include "runtime/devtools_interface.h"
#include "runtime/memory_manager.h"

ConsoleSettings g_ConsoleSettings;

namespace {

// A path of 1 to 1,023 characters is copied with its terminator; an empty or longer one clears
// dest, so a path from an earlier call does not linger. The path must not be null.
bool SetLogPath(char (&dest)[1024], const char* path) {
  const size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof dest) {
    dest[0] = '\0';
    return false;
  }
  std::memcpy(dest, path, length + 1);
  return true;
}

}  // namespace

void Console_SetOutputLog(const char* path) {
  g_ConsoleSettings.outputLogOn = SetLogPath(g_ConsoleSettings.outputLogPath, path);
}

void Console_SetDebugLog(const char* path) {
  g_ConsoleSettings.debugLogOn = SetLogPath(g_ConsoleSettings.debugLogPath, path);
}

void Console_SetHeadless(bool on) { g_ConsoleSettings.headless = on; }
bool Version2Mode = false;

void Console_SetVersion2Mode(bool on) { Version2Mode = on; }

namespace {

void AppendToLog(bool on, const char* path, const char* text) {
  if (!on || path[0] == '\0') return;
  // A log that cannot be opened is skipped for this line.
  FileIO_Append(path, text, std::strlen(text));
}

// Newer games write CR LF or LF CR pairs that should show as one line break.
void WriteFoldingLineBreaks(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    // Looking at p[1] stays inside the text, because p[0] is not the terminator. The extra step
    // skips the second half of a pair: CR LF CR LF gives two breaks, while a lone CR passes
    // through unchanged.
    if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
      std::fputc('\n', stdout);
      ++p;
    } else {
      std::fputc(*p, stdout);
    }
  }
}

void ConsoleWrite(bool debug, const char* format, va_list args) {
  if (format == nullptr) return;
  // Formatted once and cut to 4,095 characters; every sink sees the same text.
  char text[4096];
  std::vsnprintf(text, sizeof text, format, args);
  if (!Version2Mode && !g_ConsoleSettings.headless) std::fputs(text, stdout);
  if (debug)
    AppendToLog(g_ConsoleSettings.debugLogOn, g_ConsoleSettings.debugLogPath, text);
  else
    AppendToLog(g_ConsoleSettings.outputLogOn, g_ConsoleSettings.outputLogPath, text);
  // Runs after the log was written, and the log keeps the unfolded text.
  if (!g_ConsoleSettings.headless && Version2Mode) WriteFoldingLineBreaks(text);
  std::fflush(stdout);
}

// StartupConsole stays silent until -debugoutput asks for the start-up log.
class SwitchableStartupConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    // While switched off, the arguments are not even formatted.
    if (!m_on) return;
    va_list args;
    va_start(args, format);
    ConsoleWrite(true, format, args);
    va_end(args);
  }
  bool m_on = false;
};

TConsole g_output(false);
TConsole g_debug(true);
SwitchableStartupConsole g_startup;

}  // namespace

tagIConsole& OutputConsole = g_output;
tagIConsole& DebugConsole = g_debug;
tagIConsole& StartupConsole = g_startup;

void Console_EnableStartupOutput(bool on) { g_startup.m_on = on; }

bool tagIConsole::Query(int32_t, int32_t) { return true; }

void TConsole::Output(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  // ConsoleWrite uses up args, so the second formatting needs a copy taken before that call.
  va_list copy;
  va_copy(copy, args);
  ConsoleWrite(m_debug, format, args);
  va_end(args);
  // The debugger's capture sees the line as the sinks did.
  char text[4096];
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  g_DevTools.debugAppendOutput(text);
}

TErrStreamConsole::TErrStreamConsole() : m_capacity(102400) {
  m_text = static_cast<char*>(MemoryManager::Allocate(static_cast<size_t>(m_capacity), __FILE__, __LINE__, true));
  if (m_text != nullptr) m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Release(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (format == nullptr || m_text == nullptr) return;
  char scratch[16384];
  va_list args;
  va_start(args, format);
  std::vsnprintf(scratch, sizeof scratch, format, args);
  va_end(args);
  const size_t add = std::strlen(scratch);
  const size_t have = std::strlen(m_text);
  // With 102,000 characters held and 500 to add, 102,502 passes the first capacity of 102,400, so
  // the block grows by 500 + 1,024 to 103,924. The test leaves room for the terminator that the
  // copy below brings along.
  if (add + have + 2 >= static_cast<size_t>(m_capacity)) {
    m_capacity += static_cast<int32_t>(add) + 1024;
    m_text = static_cast<char*>(MemoryManager::Reallocate(m_text, static_cast<size_t>(m_capacity), __FILE__, __LINE__));
  }
  std::memcpy(m_text + have, scratch, add + 1);
}

void DummyConsole::Output(const char*, ...) {}

void Console_HeadlessNotice(const char* text) {
  if (!g_ConsoleSettings.headless || text == nullptr || text[0] == '\0') return;
  std::fputs(text, stderr);
  // The last character exists, since empty text was turned away above.
  if (text[std::strlen(text) - 1] != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}
