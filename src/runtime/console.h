// Consoles: every line of text the runner writes for people goes through one of these.
#pragma once
#include <cstdint>

class tagIConsole {
 public:
  virtual ~tagIConsole() = default;
  virtual bool Query(int32_t a, int32_t b);  // answers true
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Standard output plus an optional log file (-output for the output console, -debugoutput for the
// debug console).
class TConsole : public tagIConsole {
 public:
  explicit TConsole(bool debug) : m_debug(debug) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  int32_t m_reserved = 0;
  bool m_debug;
};

// Collects text in memory (error reports are assembled in one).
class TErrStreamConsole : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* Text() const { return m_text; }

  int32_t m_capacity;
  char* m_text;
};

class DummyConsole : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// Process-wide console settings, set by the command line.
struct ConsoleSettings {
  bool headless = false;
  bool outputLogOn = false;
  bool debugLogOn = false;
  char outputLogPath[1024] = {0};
  char debugLogPath[1024] = {0};
};
extern ConsoleSettings g_ConsoleSettings;
// -output and -debugoutput: a path that is empty or does not fit leaves the log off.
void Console_SetOutputLog(const char* path);
void Console_SetDebugLog(const char* path);
void Console_SetHeadless(bool on);
// Set when the archive header's major version is 2 or more; selects the newer stdout form.
extern bool Version2Mode;
void Console_SetVersion2Mode(bool on);

// The shared consoles. StartupConsole discards everything until -debugoutput switches it to the
// debug console's behaviour.
extern tagIConsole& OutputConsole;
extern tagIConsole& DebugConsole;
extern tagIConsole& StartupConsole;
void Console_EnableStartupOutput(bool on);
// Under -headless the consoles and the message boxes reach no one: a text a person must see (why
// the program stopped) goes to standard error then, with a final line break. Nothing otherwise.
void Console_HeadlessNotice(const char* text);
