/*
 * Answers modal dialog calls directly and runs asynchronous ones through the HTTP request list. An
 * asynchronous call builds a record that is both a request and an entry in the queue kept here.
 * Queue shows it at once if the queue was empty; otherwise its poll callback shows it when it has
 * become the oldest. Show runs the platform dialog and stores the answer in the request, and a
 * result builder later turns that answer into a DS map and unqueues the record. The record must
 * stay queued until then, because leaving the queue is what lets the next dialog appear.
 */
#include "input/dialogs.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "data/ds_builders.h"
#include "archive/archive_header.h"
#include "platform/dialog_window.h"
#include "runtime/devtools_interface.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/strings.h"

namespace {

constexpr int32_t kDialogEvent = 63;

// Newest first; the dialog on screen is always the last (oldest) record.
DIALOG_REQ_CONTEXT* g_queue = nullptr;

std::string g_caption;

char* CopyOrNull(const char* text) { return text != nullptr ? String_Duplicate(text) : nullptr; }

// Walks the links rather than the records, so removing the head needs no special case. A record
// that has already left the queue is not found and nothing changes, which lets both the result
// builders and the destructor call this.
void Unqueue(DIALOG_REQ_CONTEXT* record) {
  for (DIALOG_REQ_CONTEXT** link = &g_queue; *link != nullptr; link = &(*link)->queueNext) {
    if (*link == record) {
      *link = record->queueNext;
      record->queueNext = nullptr;
      return;
    }
  }
}

HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next) {
    if (r->id == id) return r;
  }
  return nullptr;
}

// The request takes over a copy of the text as its data block.
void StoreAnswer(HTTP_REQ_CONTEXT* request, const std::string& text) {
  if (request->data != nullptr) MemoryManager::Release(request->data);
  // One byte more than the text, for the terminator, and capacity counts it too: "abc" gives a
  // capacity of 4.
  auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(text.size() + 1, false));
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = 0;
  request->data = block;
  request->capacity = static_cast<int32_t>(text.size() + 1);
  // Marks the request as answered; the dialog's own outcome goes into httpStatus, which the
  // callers fill in right after this together with received.
  request->status = kAsyncComplete;
}

bool CanShow() {
  // Comes before the headless test, so fullscreen is left whether or not a dialog will follow.
  Window_LeaveFullscreenForDialog();
  return !g_ConsoleSettings.headless;
}

void ReportQuestion(bool yes) { DebugConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n"); }

// Shows one queued dialog with its own texts and completes its own request.
void Show(DIALOG_REQ_CONTEXT* record) {
  // Set before the dialog opens: if the request list is polled while the dialog is up, ShowNext
  // sees the flag and does not open it a second time.
  record->shown = true;
  const int32_t id = record->id;
  const bool canShow = CanShow();
  switch (record->kind) {
    case kDialogInputQuery: {
      std::string answer;
      const bool ok = canShow && PlatformDialogs_Input(record->text1, record->text2,
                                                       Dialog_CutText(record->text3, kDialogTextLimit).c_str(), &answer);
      // Cancelled and not shown look the same to the script: status 0 and an empty text.
      Dialog_Complete(id, ok ? 1 : 0, ok ? Dialog_CutText(answer.c_str(), kDialogTextLimit) : std::string());
      break;
    }
    case kDialogQuestion: {
      if (canShow) ProcessMessages();
      const bool yes = canShow && PlatformDialogs_Question(record->text1, record->text2) == 1;
      ReportQuestion(yes);
      Dialog_Complete(id, yes ? 1 : 0, yes ? "1" : "");
      break;
    }
    case kDialogMessage:
      if (canShow) PlatformDialogs_Message(record->text1, record->text2);
      // A message has no outcome to tell apart, so it completes with status 1 and "OK" even when
      // nothing could be shown.
      Dialog_Complete(id, 1, "OK");
      break;
    case kDialogLogin: {
      std::string user;
      std::string password;
      const bool ok = canShow && PlatformDialogs_Login(Dialog_CutText(record->text1, kDialogTextLimit).c_str(),
                                                       Dialog_CutText(record->text2, kDialogTextLimit).c_str(), &user,
                                                       &password);
      if (ok) {
        Dialog_CompleteLogin(id, Dialog_CutText(user.c_str(), kDialogTextLimit),
                             Dialog_CutText(password.c_str(), kDialogTextLimit));
      } else {
        Dialog_Complete(id, 0, std::string());
        // Dialog_Complete has just set received to 1 for the terminator. With 0 instead,
        // LoginResult finds 0 + 1 < 1 false and keeps the password empty rather than reading past
        // the one-byte block.
        if (HTTP_REQ_CONTEXT* request = FindRequest(id)) request->received = 0;
      }
      break;
    }
  }
}

void ShowNext() {
  DIALOG_REQ_CONTEXT* oldest = Dialog_Oldest();
  // A dialog already shown blocks the ones behind it until its result builder has unqueued it.
  if (oldest != nullptr && !oldest->shown) Show(oldest);
}

// A queued record waits here until the dialogs before it have been answered and delivered.
void PollQueued(HTTP_REQ_CONTEXT* request) {
  if (request == Dialog_Oldest()) ShowNext();
}

// The answer: the first received-length bytes of the data block.
std::string Answer(const HTTP_REQ_CONTEXT* request) {
  if (request->data == nullptr || request->received <= 0) return std::string();
  // Dialog_Complete counts the terminator in received and Dialog_CompleteLogin does not, so
  // strnlen settles the real length: "yes" comes with received 4 and gives three characters.
  const size_t n = std::min(static_cast<size_t>(request->received), static_cast<size_t>(request->capacity));
  return std::string(reinterpret_cast<const char*>(request->data), strnlen(reinterpret_cast<const char*>(request->data), n));
}

void Finished(HTTP_REQ_CONTEXT* request) { Unqueue(static_cast<DIALOG_REQ_CONTEXT*>(request)); }

int32_t InputOrQuestionResult(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  // The map entries are key, number, string, with a null string where the number is meant. "value"
  // is the answer parsed as a number, so "12 apples" has the result "12 apples" and the value 12.
  const std::string answer = Answer(request);
  *mapId = CreateDsMap(4, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "result", 0.0,
                       answer.c_str(), "value", Dialog_LeadingNumber(answer.c_str()),
                       static_cast<const char*>(nullptr), "status", static_cast<double>(request->httpStatus),
                       static_cast<const char*>(nullptr));
  Finished(request);
  return kDialogEvent;
}

int32_t MessageResult(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  *mapId = CreateDsMap(2, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "status",
                       static_cast<double>(request->httpStatus), static_cast<const char*>(nullptr));
  Finished(request);
  return kDialogEvent;
}

int32_t LoginResult(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  const std::string user = Answer(request);
  // The password starts one byte past the user name, after the separator; a cancelled login has
  // neither, and its block ends right after the empty user name.
  const char* password = "";
  // For user "ab" and password "cd" the block is "ab", a zero, "cd", a zero: received is 2,
  // capacity 6, and the password starts at offset 3.
  if (request->data != nullptr && request->received >= 0 && request->received + 1 < request->capacity) {
    password = reinterpret_cast<const char*>(request->data) + request->received + 1;
  }
  *mapId = CreateDsMap(4, "id", static_cast<double>(request->id), static_cast<const char*>(nullptr), "username", 0.0,
                       user.c_str(), "password", 0.0, password, "status", static_cast<double>(request->httpStatus),
                       static_cast<const char*>(nullptr));
  Finished(request);
  return kDialogEvent;
}

AsyncEventBuilder BuilderOf(DialogKind kind) {
  switch (kind) {
    case kDialogMessage: return &MessageResult;
    case kDialogLogin: return &LoginResult;
    // Input queries and questions share a builder, since a question answers with the text "1" or
    // an empty one.
    default: return &InputOrQuestionResult;
  }
}

int32_t Queue(DialogKind kind, const char* text1, const char* text2, const char* text3) {
  Window_LeaveFullscreenForDialog();
  const bool wasEmpty = g_queue == nullptr;
  auto* record = new DIALOG_REQ_CONTEXT(kind, text1, text2, text3);
  // Read before ShowNext, which may run a whole dialog, so that the returned id does not depend on
  // the record still existing afterwards.
  const int32_t id = record->id;
  record->queueNext = g_queue;
  g_queue = record;
  // Blocks until the dialog closes, so the answer can already be stored when the caller receives
  // the id; the event still comes later, through the builder.
  if (wasEmpty) ShowNext();
  return id;
}

}  // namespace

// The builder is chosen from the parameter, because the base is constructed before the kind member
// has a value.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind dialogKind, const char* t1, const char* t2, const char* t3)
    : HTTP_REQ_CONTEXT(nullptr, 0, BuilderOf(dialogKind), nullptr, nullptr, false),
      text1(CopyOrNull(t1)),
      text2(CopyOrNull(t2)),
      text3(CopyOrNull(t3)),
      kind(dialogKind) {
  poll = &PollQueued;
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  Unqueue(this);
  Memory_Free(text1);
  Memory_Free(text2);
  Memory_Free(text3);
}

DIALOG_REQ_CONTEXT* Dialog_Oldest() {
  DIALOG_REQ_CONTEXT* r = g_queue;
  while (r != nullptr && r->queueNext != nullptr) r = r->queueNext;
  return r;
}

namespace {

// While a modal dialog holds the main thread, a connected debugger is served from its poll thread.
class DebuggerPollWhileModal {
 public:
  // The connection state is remembered, so the destructor stops exactly what the constructor
  // started even if the debugger connects or drops while the dialog is open.
  DebuggerPollWhileModal() : on_(g_DevTools.debuggerConnected()) {
    if (!on_) return;
    if (Version2Mode && g_ArchiveHeader.debuggingDisabled == 0) g_DevTools.addDebugTag(1, "Show modal dialog");
    g_DevTools.debugPollThread(true);
  }
  ~DebuggerPollWhileModal() {
    if (on_) g_DevTools.debugPollThread(false);
  }
  DebuggerPollWhileModal(const DebuggerPollWhileModal&) = delete;
  DebuggerPollWhileModal& operator=(const DebuggerPollWhileModal&) = delete;

 private:
  bool on_;
};

}  // namespace

bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  if (!CanShow()) return false;
  const DebuggerPollWhileModal poll;
  std::string typed;
  if (!PlatformDialogs_Input(caption, prompt, Dialog_CutText(defaultText, kDialogTextLimit).c_str(), &typed)) {
    return false;
  }
  *answer = Dialog_CutText(typed.c_str(), kDialogTextLimit);
  return true;
}

const char* Dialog_Caption() { return g_caption.c_str(); }
void Dialog_SetCaption(const char* caption) { g_caption = caption != nullptr ? caption : ""; }

bool Dialog_Question(const char* caption, const char* prompt) {
  bool yes = false;
  if (CanShow()) {
    const DebuggerPollWhileModal poll;
    yes = PlatformDialogs_Question(caption, prompt) == 1;
  }
  // Logged for a headless run as well, where the answer is no.
  ReportQuestion(yes);
  return yes;
}

void Dialog_Message(const char* caption, const char* text) {
  if (!CanShow()) {
    Console_HeadlessNotice(text);
    return;
  }
  const DebuggerPollWhileModal poll;
  PlatformDialogs_Message(caption, text);
}

int32_t Dialog_InputQueryAsync(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(kDialogInputQuery, caption, prompt, defaultText);
}
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* prompt) {
  return Queue(kDialogQuestion, caption, prompt, nullptr);
}
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text) {
  return Queue(kDialogMessage, caption, text, nullptr);
}
int32_t Dialog_GetLoginAsync(const char* defaultUser, const char* defaultPassword) {
  return Queue(kDialogLogin, defaultUser, defaultPassword, nullptr);
}

// Finds the request by id, so an answer for a request that has gone is dropped. Received includes
// the terminator, which makes it 1 for an empty answer.
void Dialog_Complete(int32_t requestId, int32_t status, const std::string& answer) {
  HTTP_REQ_CONTEXT* request = FindRequest(requestId);
  if (request == nullptr) return;
  StoreAnswer(request, answer);
  request->httpStatus = status;
  request->received = static_cast<int32_t>(answer.size() + 1);
}

void Dialog_CompleteLogin(int32_t requestId, const std::string& user, const std::string& password) {
  HTTP_REQ_CONTEXT* request = FindRequest(requestId);
  if (request == nullptr) return;
  // Built in a string that grows with both texts: a long user name never crowds out the password.
  std::string text = user;
  text += '#';
  text += password;
  StoreAnswer(request, text);
  const auto userLength = static_cast<int32_t>(user.size());
  request->httpStatus = userLength;
  request->received = userLength;
  if (userLength > 0) {
    // The "#" becomes the user name's terminator, leaving two strings in one block. An empty user
    // name keeps the "#" and a status of 0, and the password is still found at offset 1.
    request->data[userLength] = 0;
    request->httpStatus = userLength + 1;
  }
}

// Scans the number by hand to find its end, then converts just that range. "-12.5e3xyz" gives
// -12500, while "abc", "." and a text with a leading space give 0.
double Dialog_LeadingNumber(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading "+".
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* start = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool digits = p != start;
  if (*p == '.') {
    const char* fraction = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    digits = digits || p != fraction;
  }
  if (!digits) return 0;
  // The exponent counts only if a digit follows it: "5em" ends the number before the "e" and gives
  // 5.
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  double value = 0;
  std::from_chars(start, p, value);
  return negative ? -value : value;
}

std::string Dialog_CutText(const char* text, size_t limit) {
  if (text == nullptr) return std::string();
  const size_t length = std::strlen(text);
  if (length <= limit) return std::string(text, length);
  // Looks at the first byte to be dropped: while it is a UTF-8 continuation byte, the cut would
  // split a character, so it moves back. With a limit of 4, "abc" followed by a two-byte character
  // is cut to "abc".
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text, n);
}
