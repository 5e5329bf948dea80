// Message boxes and the error dialog where no box can be shown: the text still reaches standard
// error, and an error the player could have ignored does not end the game.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/error_dialog.h"
#include "platform/message_box.h"

namespace {

// Restores one environment variable when it goes.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvSetting() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

struct Place {
  const char* what;
  const char* display;  // null: none set
  const char* videoDriver;
};

TEST(DialogTest, WithoutABoxTheTextGoesToStderr) {
  const Place places[] = {
      {"no display", nullptr, nullptr},
      // A display name is set, but the video driver draws off screen and cannot show a box.
      {"a display that shows no boxes", ":lumenar-none", "offscreen"},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    EnvSetting display("DISPLAY", place.display);
    EnvSetting wayland("WAYLAND_DISPLAY", nullptr);
    EnvSetting driver("SDL_VIDEODRIVER", place.videoDriver);
    // With a display name set the desktop bus would try to start a session of its own.
    EnvSetting bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");

    testing::internal::CaptureStderr();
    EXPECT_EQ(Platform_ShowMessageBox("Saved.\r\nSee you soon", "Tarnwhistle"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Saved.\nSee you soon\n");
    // The second place gets as far as asking for a box.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, place.display != nullptr);

    // Nobody chose Abort: an error that may be ignored is; a fatal one still ends the game.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Platform_ShowErrorDialog("\r\n___\r\nERROR in step\r\n", true), 0);
    EXPECT_EQ(Platform_ShowErrorDialog("FATAL ERROR", false), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n___\nERROR in step\nFATAL ERROR\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Quit();  // also closes the desktop bus connection the video start opened
}

}  // namespace
