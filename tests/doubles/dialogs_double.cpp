/*
 * Forwards each dialog to the matching function of the fake a test handed in; with no fake, a
 * question answers -1 and the other dialogs answer false.
 */
#include "doubles/dialogs_double.h"

#include "platform/dialog_window.h"

namespace {
// Only the pointer is kept, so the fake must outlive its use, and each function a test reaches
// must be filled in.
const FakeDialogs* g_fake = nullptr;
}  // namespace

void DialogsDouble_Use(const FakeDialogs* fake) { g_fake = fake; }

int32_t PlatformDialogs_Question(const char* caption, const char* prompt) {
  return g_fake != nullptr ? g_fake->question(caption, prompt) : -1;
}
bool PlatformDialogs_Message(const char* caption, const char* text) {
  return g_fake != nullptr && g_fake->message(caption, text);
}
bool PlatformDialogs_Input(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  // With no fake the && stops here, so the answer string is left untouched.
  return g_fake != nullptr && g_fake->input(caption, prompt, defaultText, answer);
}
bool PlatformDialogs_Login(const char* defaultUser, const char* defaultPassword, std::string* user,
                           std::string* password) {
  return g_fake != nullptr && g_fake->login(defaultUser, defaultPassword, user, password);
}
bool PlatformDialogs_ChooseFile(bool save, const char* filter, const char* defaultName, const char* folder,
                                const char* title, std::string* path) {
  return g_fake != nullptr && g_fake->chooseFile(save, filter, defaultName, folder, title, path);
}
