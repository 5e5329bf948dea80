/*
 * Shows the modal dialogs in three ways. Questions and messages go to the desktop's message boxes;
 * text and login prompts run in a small SDL window drawn here pixel by pixel, with its own event
 * loop; file choosers are separate programs whose standard output is read through a pipe. Each
 * call blocks until the user has answered. The public functions at the end only forward to the
 * Desktop functions, and those that fill a string write it only when they return true, so a
 * cancelled dialog leaves the caller's value as it was.
 */
#include "platform/dialog_window.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/message_box.h"
#include "platform/sdl_dialog.h"

extern char** environ;

namespace {

constexpr size_t kMaxFieldBytes = 8193;
// Tested before each chunk is added, not after, so the kept output can pass it by less than one
// 4096-byte read.
constexpr size_t kMaxChooserOutput = 65536;

// A variable that is set but empty counts as no display. The file choosers ask this before
// starting a program that would need one.
bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Dialog texts break lines with CR (or CR LF); the desktop's boxes break at LF.
std::string BoxLines(const char* text) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p == '\r') {
      out += '\n';
      if (p[1] == '\n') ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Answers 1 for Yes, 0 for No and -1 when the box could not be shown. A box that closes without a
// button leaves pressed at -1, which counts as No, so callers can tell a refusal from a failure.
int32_t DesktopQuestion(const char* caption, const char* prompt) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  int pressed = -1;
  if (!PlatformDialog_EnsureVideo() ||
      !PlatformDialog_Show(SDL_MESSAGEBOX_INFORMATION, caption != nullptr ? caption : "", BoxLines(prompt).c_str(),
                           buttons, 2, &pressed)) {
    return -1;
  }
  return pressed == 1 ? 1 : 0;
}

bool DesktopMessage(const char* caption, const char* text) {
  return Platform_ShowMessageBox(BoxLines(text).c_str(), caption) != 0;
}

// ---- The text window: a prompt and one or two edit lines, drawn with a small built-in font ----

constexpr int kScale = 2;
// A glyph is 5 by 7 font pixels; the cell adds one column and two rows of space, giving 12 by 18
// screen pixels at scale 2.
constexpr int kCellW = 6 * kScale;
constexpr int kCellH = 9 * kScale;
constexpr int kWindowW = 480;
constexpr int kMargin = 12;
// Whole cells between the margins: (480 - 24) / 12 = 38. Both the prompt's wrapping and the
// visible part of a field depend on it.
constexpr int kColumns = (kWindowW - 2 * kMargin) / kCellW;

const char kGlyphChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.,:;!?-_'\"()/@#*+=<>&%$[]";
// Rows stand in the order of kGlyphChars, because GlyphOf uses a character's position there as the
// index here. A character added to one needs its row at the same place in the other.
const uint8_t kGlyphs[][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}, {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}, {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
};
const uint8_t kBoxGlyph[7] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

// Small letters draw as capitals; characters the font lacks as a box.
const uint8_t* GlyphOf(uint32_t c) {
  // Null means nothing to paint; DrawText still moves on by one cell.
  if (c == ' ') return nullptr;
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c < 0x80) {
    // strchr also finds the terminating zero, and its position would index one past the last
    // glyph, so a zero character is turned away and drawn as a box.
    if (const char* at = std::strchr(kGlyphChars, static_cast<int>(c)); at != nullptr && c != 0) {
      return kGlyphs[at - kGlyphChars];
    }
  }
  return kBoxGlyph;
}

// The characters of a UTF-8 text, one entry per character (its first byte's value or 0x80+).
std::vector<uint32_t> Characters(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Continuation bytes add no entry, so the size of the result is the number of characters and
    // not of bytes. A two-byte letter gives a single 0x80, which GlyphOf draws as the box.
    if ((b & 0xC0) == 0x80) continue;
    out.push_back(b < 0x80 ? b : 0x80);
  }
  return out;
}

void DrawText(SDL_Renderer* r, int x, int y, const std::vector<uint32_t>& chars) {
  for (uint32_t c : chars) {
    if (const uint8_t* g = GlyphOf(c)) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          // The low five bits of a row byte are its pixels from left to right: bit 4 is column 0
          // and bit 0 is column 4. Each set bit becomes a square of kScale by kScale.
          if ((g[row] >> (4 - col) & 1) == 0) continue;
          SDL_Rect px{x + col * kScale, y + row * kScale, kScale, kScale};
          SDL_RenderFillRect(r, &px);
        }
      }
    }
    x += kCellW;
  }
}

// The prompt split at line breaks and wrapped to the window's width.
std::vector<std::vector<uint32_t>> PromptLines(const char* prompt) {
  std::vector<std::vector<uint32_t>> lines(1);
  for (uint32_t c : Characters(prompt != nullptr ? prompt : "")) {
    if (c == '\r' || c == '\n') {
      if (c == '\n' && !lines.back().empty() && lines.back().back() == '\r') continue;
      lines.emplace_back();
      continue;
    }
    // The test comes before the push, so a line of exactly 38 characters stays whole and the 39th
    // opens the next line. The wrap falls at the column, even inside a word.
    if (static_cast<int>(lines.back().size()) == kColumns) lines.emplace_back();
    lines.back().push_back(c);
  }
  return lines;
}

// Removes bytes from the end until a byte that is not a UTF-8 continuation has gone. For the bytes
// C3 A9 it takes A9, goes on, takes C3 and stops; an empty text stays empty.
void PopCharacter(std::string* text) {
  while (!text->empty()) {
    const auto b = static_cast<unsigned char>(text->back());
    text->pop_back();
    if ((b & 0xC0) != 0x80) return;
  }
}

// Adds typed text while the field stays within its byte limit, never splitting a character.
void AppendTyped(std::string* field, const char* typed) {
  for (const char* p = typed; *p != '\0';) {
    // Counts the lead byte and the continuation bytes after it; the terminating zero is not a
    // continuation byte, so the count cannot run past the end.
    size_t n = 1;
    while ((static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
    // The first character that does not fit ends the whole append, so a shorter one behind it is
    // not let in out of order.
    if (field->size() + n > kMaxFieldBytes) return;
    field->append(p, n);
    p += n;
  }
}

struct Field {
  const char* label;
  std::string text;
  bool secret;
};

// Runs the window until Enter (true) or Escape, its close box or a quit request (false).
bool RunTextWindow(const char* caption, const char* prompt, Field* fields, int count) {
  if (!PlatformDialog_EnsureVideo()) return false;
  const auto lines = PromptLines(prompt);
  const int promptH = static_cast<int>(lines.size()) * kCellH;
  // Room for the prompt, three rows per field (label, box and gap) and two for the key help. One
  // prompt line and one field give 12 + 18 + 54 + 36 + 12 = 132 pixels. The drawing below moves y
  // by the same steps, so the two must change together.
  const int height = kMargin + promptH + count * (kCellH * 3) + kCellH * 2 + kMargin;
  SDL_Window* window = SDL_CreateWindow(caption != nullptr ? caption : "", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kWindowW, height, SDL_WINDOW_SHOWN);
  if (window == nullptr) return false;
  // Pixels this few need no GL context behind the window's surface.
  const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  // Copied because setting the hint may free the string SDL handed out. After that the old pointer
  // serves only to tell whether the hint was set at all.
  const std::string savedHint = hint != nullptr ? hint : "";
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  // The hint is global to SDL, so each way out after this point has to put it back, or later
  // windows of the program would inherit the software setting.
  const auto restoreHint = [&] {
    if (hint != nullptr) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, savedHint.c_str());
    } else {
      SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
  };
  if (renderer == nullptr) {
    restoreHint();
    SDL_DestroyWindow(window);
    return false;
  }
  const uint32_t id = SDL_GetWindowID(window);
  SDL_StartTextInput();
  int focus = 0;
  bool done = false;
  bool ok = false;
  bool quit = false;
  while (!done) {
    SDL_SetRenderDrawColor(renderer, 240, 240, 240, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    int y = kMargin;
    for (const auto& line : lines) {
      DrawText(renderer, kMargin, y, line);
      y += kCellH;
    }
    for (int f = 0; f < count; ++f) {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      if (fields[f].label != nullptr) DrawText(renderer, kMargin, y, Characters(fields[f].label));
      y += kCellH;
      SDL_Rect box{kMargin, y - 4, kWindowW - 2 * kMargin, kCellH + 4};
      SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
      SDL_RenderFillRect(renderer, &box);
      SDL_SetRenderDrawColor(renderer, f == focus ? 0 : 128, f == focus ? 0 : 128, f == focus ? 160 : 128, 255);
      SDL_RenderDrawRect(renderer, &box);
      std::vector<uint32_t> shown = Characters(fields[f].text);
      // Masked after the split into characters, so the stars match the characters typed and not
      // their bytes.
      if (fields[f].secret) shown.assign(shown.size(), '*');
      const size_t room = static_cast<size_t>(kColumns - 1);
      // Keeps the end of a long text, where typing happens: of 50 characters the first 13 are
      // dropped and 37 remain, leaving the last column for the cursor mark.
      if (shown.size() > room) shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(room));
      if (f == focus) shown.push_back('_');
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      DrawText(renderer, kMargin + 4, y, shown);
      y += kCellH * 2;
    }
    SDL_SetRenderDrawColor(renderer, 80, 80, 80, 255);
    DrawText(renderer, kMargin, y, Characters(count > 1 ? "Enter: OK   Esc: Cancel   Tab: next"
                                                         : "Enter: OK   Esc: Cancel"));
    SDL_RenderPresent(renderer);

    SDL_Event e;
    // With no event for 100 ms the window is simply drawn again, so it recovers its picture even
    // if nothing is typed.
    if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
    // Handles everything already queued before the next redraw. The loop tests done before it
    // polls, so events behind the one that ended the dialog stay queued for the program.
    do {
      if (e.type == SDL_QUIT) {
        quit = true;
        done = true;
      } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        done = true;
      } else if (e.type == SDL_TEXTINPUT && e.text.windowID == id) {
        // Typed characters arrive here as UTF-8 text events; the key events below serve only for
        // control keys, so a letter is not entered twice.
        AppendTyped(&fields[focus].text, e.text.text);
      } else if (e.type == SDL_KEYDOWN && e.key.windowID == id) {
        switch (e.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER: ok = done = true; break;
          case SDLK_ESCAPE: done = true; break;
          case SDLK_BACKSPACE: PopCharacter(&fields[focus].text); break;
          case SDLK_TAB: focus = (focus + 1) % count; break;
          default: break;
        }
      }
    } while (!done && SDL_PollEvent(&e) != 0);
  }
  SDL_StopTextInput();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  restoreHint();
  if (quit) {
    // The game's own loop still has to see the request to end.
    SDL_Event again{};
    again.type = SDL_QUIT;
    SDL_PushEvent(&again);
  }
  return ok;
}

std::string Cut(const char* text) {
  std::string s = text != nullptr ? text : "";
  if (s.size() <= kMaxFieldBytes) return s;
  // Steps back from the limit while the first byte to be dropped is a continuation byte. If a
  // three-byte character starts at index 8192, the cut moves from 8193 to 8192 and the whole
  // character goes.
  size_t n = kMaxFieldBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

bool DesktopInput(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  Field field{nullptr, Cut(defaultText), false};
  if (!RunTextWindow(caption, prompt, &field, 1)) return false;
  *answer = field.text;
  return true;
}

bool DesktopLogin(const char* defaultUser, const char* defaultPassword, std::string* user, std::string* password) {
  // Passing no prompt still gives one empty line, which keeps a blank row above the first label.
  Field fields[] = {{"Username", Cut(defaultUser), false}, {"Password", Cut(defaultPassword), true}};
  if (!RunTextWindow("Login", nullptr, fields, 2)) return false;
  *user = fields[0].text;
  *password = fields[1].text;
  return true;
}

// ---- File choosers: a desktop program started with an argument vector, its answer read from stdout ----

// Runs the program, answering its exit code and standard output; -1 when it could not start.
int RunCapture(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end; its two original pipe descriptors
  // are then closed, as the copy is all it needs.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  // The pointers refer into argv's strings, which must stay unchanged until the spawn returns. No
  // shell is involved, so spaces and quotes in a title or path reach the program as they are.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Looks the program up in PATH and returns an error number directly instead of setting errno.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buffer[4096];
  // Reads to the end of the stream before waiting for the child: a child blocked on a full pipe
  // would never exit. The end comes only once the write end is closed here as well, and for the
  // same reason output past the limit is still read and dropped.
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A program that writes without end is not kept in memory.
    if (out->size() < kMaxChooserOutput) out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit code and answers -1 too, so the file chooser goes on
  // to the next program.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DesktopChooseFile(bool save, const char* filter, const char* defaultName, const char* folder, const char* title,
                       std::string* path) {
  if (!HasDisplay()) return false;
  for (const char* program : {"zenity", "kdialog"}) {
    std::string out;
    const int code =
        RunCapture(PlatformDialogs_ChooserArguments(program, save, filter, defaultName, folder, title), &out);
    if (code < 0) continue;  // not installed: try the next one
    // The program ran but gave no choice, as when the user cancels; asking again with the second
    // program would show another dialog.
    if (code != 0) return false;
    const size_t end = out.find('\n');
    // The answer is one path followed by a line break; only the text before the first break is
    // kept, and an empty answer counts as no choice.
    if (end != std::string::npos) out.resize(end);
    if (out.empty()) return false;
    *path = out;
    return true;
  }
  return false;
}

}  // namespace

int32_t PlatformDialogs_Question(const char* caption, const char* prompt) { return DesktopQuestion(caption, prompt); }
bool PlatformDialogs_Message(const char* caption, const char* text) { return DesktopMessage(caption, text); }
bool PlatformDialogs_Input(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  return DesktopInput(caption, prompt, defaultText, answer);
}
bool PlatformDialogs_Login(const char* defaultUser, const char* defaultPassword, std::string* user,
                           std::string* password) {
  return DesktopLogin(defaultUser, defaultPassword, user, password);
}
bool PlatformDialogs_ChooseFile(bool save, const char* filter, const char* defaultName, const char* folder,
                                const char* title, std::string* path) {
  return DesktopChooseFile(save, filter, defaultName, folder, title, path);
}
