// The runner's dialogs: modal ones the script waits for, and asynchronous ones whose answer arrives
// as asynchronous event 63 through the request list. Asynchronous dialogs queue and are shown one
// at a time, oldest first; the next is shown once the answer of the one before has been delivered.
// Each queued dialog keeps its own texts and request id, so a modal dialog never answers for it.
// Under -headless, or where nothing can be shown, every dialog answers as cancelled.
#pragma once
#include <cstdint>
#include <string>

#include "http/async_requests.h"

enum DialogKind : int32_t { kDialogInputQuery = 0, kDialogQuestion = 1, kDialogMessage = 2, kDialogLogin = 3 };

// Answers and default texts are cut to this many bytes, on a character boundary.
constexpr size_t kDialogTextLimit = 8193;

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  // Copies the texts (null stays null) and links the record at the head of the request list.
  DIALOG_REQ_CONTEXT(DialogKind kind, const char* text1, const char* text2, const char* text3);
  // Frees the texts; a record deleted before its event also leaves the dialog queue.
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* queueNext = nullptr;
  char* text1 = nullptr;  // caption, or the default user name
  char* text2 = nullptr;  // prompt or message, or the default password
  char* text3 = nullptr;  // the input query's default text
  DialogKind kind;
  bool shown = false;
};

// The caption of show_message and show_question: the game's display name, taken when the dialogs'
// rows are registered ("" before).
const char* Dialog_Caption();
void Dialog_SetCaption(const char* caption);

// Modal. A cancelled query answers false and leaves *answer alone.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
bool Dialog_Question(const char* caption, const char* prompt);
// The message box of show_message, with the given caption.
void Dialog_Message(const char* caption, const char* text);

// Asynchronous; each answers its request id.
int32_t Dialog_InputQueryAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* prompt);
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text);
int32_t Dialog_GetLoginAsync(const char* defaultUser, const char* defaultPassword);

// Stores a dialog's answer in the request with that id and completes it; nothing when none has it.
void Dialog_Complete(int32_t requestId, int32_t status, const std::string& answer);
// The login's answer: user name, "#", password; status and received length from the user name.
void Dialog_CompleteLogin(int32_t requestId, const std::string& user, const std::string& password);

// The oldest queued dialog, null when none.
DIALOG_REQ_CONTEXT* Dialog_Oldest();

// The leading decimal number of a text (sign, digits, fraction, exponent), 0 when it has none.
double Dialog_LeadingNumber(const char* text);
// The text cut to at most limit bytes without splitting a UTF-8 character.
std::string Dialog_CutText(const char* text, size_t limit);
