// The text window of the input and login dialogs, driven by key events on an off-screen display.
#include "platform/dialog_window.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Restores one environment variable when it goes.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      // The value is copied because the setenv below may invalidate the pointer getenv returned.
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~EnvSetting() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the callers pass string
  // literals.
  const char* name_;
  // Tells a variable that was unset from one set to an empty string, so that the destructor can
  // put either state back.
  bool had_ = false;
  std::string old_;
};

// One scripted keystroke: typed text, or a key.
struct Stroke {
  const char* text;  // null: the key below
  // Zero together with a null text stands for a quit request.
  SDL_Keycode key;
};

std::vector<Stroke> g_script;

// Once the dialog's window shows, its keystrokes are queued for it.
int TypeIntoNewWindow(void*, SDL_Event* e) {
  if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_SHOWN || g_script.empty()) return 0;
  const uint32_t window = e->window.windowID;
  std::vector<Stroke> script;
  // Emptying the global first gives the script to one window only: a later window finds nothing to
  // type.
  script.swap(g_script);
  for (const Stroke& s : script) {
    SDL_Event typed{};
    if (s.text != nullptr) {
      typed.type = SDL_TEXTINPUT;
      typed.text.windowID = window;
      // The event starts zeroed and the copy stops one byte short, so the text stays terminated
      // even when it is cut.
      std::strncpy(typed.text.text, s.text, sizeof typed.text.text - 1);
    } else if (s.key == 0) {
      typed.type = SDL_QUIT;
    } else {
      typed.type = SDL_KEYDOWN;
      typed.key.windowID = window;
      typed.key.keysym.sym = s.key;
    }
    SDL_PushEvent(&typed);
  }
  return 0;
}

class dialog_Window : public testing::Test {
 protected:
  void SetUp() override {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    // The dialog calls block until they are answered, so the keys have to come from a watch that
    // fires while the dialog is running.
    SDL_AddEventWatch(&TypeIntoNewWindow, nullptr);
  }
  void TearDown() override {
    SDL_DelEventWatch(&TypeIntoNewWindow, nullptr);
    g_script.clear();
    SDL_Quit();
  }
  // These members are built before SetUp starts video and destroyed after TearDown has quit SDL,
  // so SDL sees the test environment throughout.
  EnvSetting display_{"DISPLAY", ":lumenar-none"};
  EnvSetting driver_{"SDL_VIDEODRIVER", "offscreen"};
  EnvSetting bus_{"DBUS_SESSION_BUS_ADDRESS", "disabled:"};
};

TEST_F(dialog_Window, TypedTextEditsTheDefaultUntilEnter) {
  // Backspace takes back a whole character, not one byte of it.
  g_script = {{"x\xC3\xA9", 0}, {nullptr, SDLK_BACKSPACE}, {"!", 0}, {nullptr, SDLK_RETURN}};
  std::string answer;
  ASSERT_TRUE(PlatformDialogs_Input("Game", "Your name?\rTwo lines", "ab", &answer));
  // Typing adds to the default: "ab" becomes "abxé", backspace leaves "abx", and "!" completes it.
  EXPECT_EQ(answer, "abx!");

  g_script = {{"zz", 0}, {nullptr, SDLK_ESCAPE}};
  answer = "kept";
  EXPECT_FALSE(PlatformDialogs_Input("Game", "Your name?", "ab", &answer));
  // Cancelling must leave the caller's string untouched, even though "zz" was typed.
  EXPECT_EQ(answer, "kept");
}

TEST_F(dialog_Window, LoginFieldsTakeTurnsWithTab) {
  // Typing starts in the user field and Tab moves on to the password. Each text lands after its
  // own default, and the keypad's Enter accepts just as Return does.
  g_script = {{"me", 0}, {nullptr, SDLK_TAB}, {"pw", 0}, {nullptr, SDLK_KP_ENTER}};
  std::string user;
  std::string password;
  ASSERT_TRUE(PlatformDialogs_Login("u", "p", &user, &password));
  EXPECT_EQ(user, "ume");
  EXPECT_EQ(password, "ppw");
}

TEST_F(dialog_Window, AQuitRequestCancelsAndStaysQueuedForTheGame) {
  // Leftover events would upset the exact count of quit requests below.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  g_script = {{"a", 0}, {nullptr, 0}};
  std::string answer;
  EXPECT_FALSE(PlatformDialogs_Input("Game", "Name?", "", &answer));
  SDL_PumpEvents();
  // With a null buffer, peeking counts the matching events without removing them. One means the
  // dialog neither swallowed the request nor queued a second.
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
