// Dialogs and the interaction builtins through a fake desktop, the asynchronous dialog queue and its
// event maps, the highscore table and its file, and the legacy builtins' lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "data/ds_builders.h"
#include "data/ds_core.h"
#include "data/ds_map.h"
#include "data/file_layer.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/text.h"
#include "draw/text_fixture.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/render_state_cache.h"
#include "gfx/recording_device.h"
#include "gfx/texture_table.h"
#include "input/highscore.h"
#include "input/io_state.h"
#include "input/keyboard_builtins.h"
#include "http/async_requests.h"
#include "input/dialogs.h"
#include "platform/dialog_window.h"
#include "input/dialog_builtins.h"
#include "doubles/dialogs_double.h"
#include "runner/interaction_builtins.h"
#include "runner/main_loop.h"
#include "runner_game_fixture.h"
#include "runtime/services.h"
#include "runtime/input_interface.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

namespace {

namespace fs = std::filesystem;
using vm::Num;
using vm::Str;

// ---- A desktop that answers from a script and remembers what it was asked ----

struct Asked {
  std::string what;  // "question", "message", "input", "login", "open", "save"
  std::string caption;
  std::string text;
};

// The script a test writes and the log it reads back. An unset optional means the user cancels
// that dialog, while question is the button's own answer, 1 for Yes and 0 for No.
struct FakeDesktop {
  std::vector<Asked> asked;
  int32_t question = 1;
  std::optional<std::string> input;
  std::optional<std::pair<std::string, std::string>> login;
  std::optional<std::string> file;
  // Runs from Note after the new entry is appended, so asked.back() is already the dialog being
  // shown.
  std::function<void()> onShow;
};
// The lambdas in kFake capture nothing, so they reach the running test's script through this
// pointer. It is set in SetUp and null again after TearDown, so a dialog shown outside that span
// would dereference null.
FakeDesktop* g_fake = nullptr;

// Null texts are logged as "<null>", because building a std::string from a null pointer is
// undefined and because a test can then tell null from an empty text.
void Note(const char* what, const char* caption, const char* text) {
  g_fake->asked.push_back({what, caption != nullptr ? caption : "<null>", text != nullptr ? text : "<null>"});
  if (g_fake->onShow) g_fake->onShow();
}

// The callbacks log the request first and answer afterwards, so a cancelled dialog still counts as
// shown.
const FakeDialogs kFake = {
    [](const char* caption, const char* prompt) {
      Note("question", caption, prompt);
      return g_fake->question;
    },
    [](const char* caption, const char* text) {
      Note("message", caption, text);
      return true;
    },
    [](const char* caption, const char* prompt, const char* preset, std::string* answer) {
      // Prompt and preset share the one text field, joined by a bar: prompt "Age?" with preset "7"
      // is logged as "Age?|7".
      Note("input", caption, (std::string(prompt) + "|" + preset).c_str());
      // Returns before *answer is written, so whatever the caller finds there after a cancel was
      // not put there by the desktop.
      if (!g_fake->input) return false;
      *answer = *g_fake->input;
      return true;
    },
    [](const char* user, const char* password, std::string* userOut, std::string* passwordOut) {
      // A login has no caption of its own here: the offered user name lands in caption and the
      // offered password in text.
      Note("login", user, password);
      if (!g_fake->login) return false;
      *userOut = g_fake->login->first;
      *passwordOut = g_fake->login->second;
      return true;
    },
    [](bool save, const char* filter, const char* name, const char* folder, const char* title, std::string* path) {
      // The title becomes the caption, and filter, name and folder are joined in that order. The
      // filter has bars of its own, so tests compare the joined text as a whole instead of
      // splitting it.
      Note(save ? "save" : "open", title, (std::string(filter) + "|" + name + "|" + folder).c_str());
      if (!g_fake->file) return false;
      *path = *g_fake->file;
      return true;
    },
};

// Puts the fake desktop behind the dialogs and starts from a fresh input state and builtin table,
// since these are globals that outlive a single test. What SetUp replaces is saved first and put
// back in TearDown.
class DialogFixture : public testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake_;
    DialogsDouble_Use(&kFake);
    savedHeadless_ = g_ConsoleSettings.headless;
    // Headless dialogs answer as cancelled without reaching the desktop, so it is switched off
    // here and the tests about headless behaviour switch it on themselves.
    g_ConsoleSettings.headless = false;
    Version2Mode = false;
    // The whole interface is copied although one hook is replaced, so TearDown can restore it with
    // a single assignment.
    savedInput_ = g_Input;
    g_Input.ioClear = &IO_ClearState;
    IO_Start();
    IO_Update();
    BuiltinFunction_FreeAll();
    Interaction_RegisterFunctions();
    Keyboard_RegisterFunctions();
  }
  void TearDown() override {
    // Some tests end with requests still queued or answered but undelivered. Left in the list,
    // such a record would hold back the first dialog of the next test, which expects to be shown
    // at once.
    AsyncRequest_DeleteAll();
    FreeAllDataStructures();
    BuiltinFunction_FreeAll();
    DialogsDouble_Use(nullptr);
    IO_End();
    g_Input = savedInput_;
    g_ConsoleSettings.headless = savedHeadless_;
    g_fake = nullptr;
  }

  // What the debug console printed while fn ran.
  template <class Fn>
  static std::string Printed(Fn fn) {
    // Google Test allows one stdout capture at a time, so calls to Printed must not be nested or
    // mixed with a test's own CaptureStdout.
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }

  FakeDesktop fake_;
  bool savedHeadless_ = false;
  InputInterface savedInput_{};
};

// ---- The asynchronous queue and its event maps ----

HTTP_REQ_CONTEXT* Request(int32_t id) {
  // A null result is meaningful to the tests: the record has been delivered or deleted, since
  // removal is what takes it out of this list.
  for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next) {
    if (r->id == id) return r;
  }
  return nullptr;
}

// The text doubles as the type tag: a number is stored as "<real>" with its value in real, and a
// string leaves real at 0.
struct MapValue {
  std::string text;  // "<real>" for a real
  double real = 0;
};

// The event a pump would deliver for the request: its number and the map's values by key. The
// record is delivered (and deleted) as the pump would.
struct Delivered {
  int32_t number = -1;
  std::vector<std::pair<std::string, MapValue>> values;
  MapValue Get(const std::string& key) const {
    for (const auto& [k, v] : values) {
      if (k == key) return v;
    }
    // A missing key also has real 0, so comparing the number alone cannot tell it from a stored
    // zero. Tests that care compare the text with "<real>" first.
    return {"<missing>", 0};
  }
};

Delivered Deliver(int32_t id) {
  Delivered out;
  HTTP_REQ_CONTEXT* request = Request(id);
  // An unknown or still unanswered request yields number -1 and no values, and its record stays in
  // the list.
  if (request == nullptr || request->status != kAsyncComplete) return out;
  int32_t mapId = -1;
  // The builder creates the event's map, hands its id back through mapId and returns the event
  // number. From here on this function owns the map and has to destroy it.
  out.number = request->builder(request, request->user, &mapId);
  for (const char* key : {"id", "result", "value", "status", "username", "password"}) {
    RValue k;
    Value_SetString(&k, key);
    // The lock lasts for one key: it covers the lookup and the copying of the value into out. It
    // is released at the end of each pass, so it is no longer held when the map is destroyed
    // below.
    DsLock lock;
    DsMap* map = DsMap_GetByIndex(mapId);
    DsMapEntry* entry = map != nullptr ? map->Find(&k) : nullptr;
    // The key is needed just for the lookup, so it is freed before the early continue, which would
    // otherwise leak it for each absent key.
    Value_Free(&k);
    if (entry == nullptr) continue;
    const char* text = Value_GetText(&entry->value);
    // The string is copied into a std::string here, because the entry's own text goes away with
    // the map.
    out.values.push_back({key, entry->value.Kind() == VALUE_STRING ? MapValue{text != nullptr ? text : "", 0}
                                                                   : MapValue{"<real>", entry->value.real}});
  }
  DsMap_DestroyId(mapId);
  // Removing the record is the step that ends the dialog's turn; until then the next queued dialog
  // refuses to show, even when polled.
  AsyncRequest_Remove(request);
  return out;
}

using dialog_Async = DialogFixture;

// The ids are collected in the order of opening, which is also the expected order of showing, so
// asked[i] and ids[i] describe the same dialog.
TEST_F(dialog_Async, QueuedDialogsShowOneAtATimeOldestFirst) {
  std::vector<int32_t> ids;
  int32_t undeliveredAtShow = 0;
  // Whenever a dialog shows, every dialog shown before it must have had its event delivered.
  fake_.onShow = [&] {
    // The bound i + 1 leaves out the dialog now being shown, whose record must still exist. The
    // bound on ids is needed because the first dialog shows inside its own call, before its id is
    // pushed. At the third show, asked holds 3 entries and ids 0 and 1 are looked up.
    for (size_t i = 0; i + 1 < fake_.asked.size() && i < ids.size(); ++i) {
      if (Request(ids[i]) != nullptr) ++undeliveredAtShow;
    }
  };
  ids.push_back(vm::Call("show_question_async", {Str("first")}).Id());
  ids.push_back(vm::Call("show_message_async", {Str("second")}).Id());
  ids.push_back(vm::Call("show_question_async", {Str("third")}).Id());
  ASSERT_EQ(fake_.asked.size(), 1u) << "only the first is on screen";
  EXPECT_EQ(fake_.asked[0].text, "first");
  EXPECT_EQ(ids[1], ids[0] + 1);
  EXPECT_EQ(ids[2], ids[0] + 2);

  // The limit of five rounds makes a queue that never empties fail the checks below instead of
  // hanging the test.
  for (int step = 0; step < 5 && AsyncRequest_Head() != nullptr; ++step) Async_ProcessRequests();
  ASSERT_EQ(fake_.asked.size(), 3u);
  EXPECT_EQ(fake_.asked[1].text, "second");
  EXPECT_EQ(fake_.asked[2].text, "third");
  EXPECT_EQ(undeliveredAtShow, 0);
  EXPECT_EQ(AsyncRequest_Head(), nullptr) << "every answer was delivered";
  EXPECT_EQ(Dialog_Oldest(), nullptr);
}

TEST_F(dialog_Async, TheNextDialogWaitsForTheEventOfTheOneBefore) {
  const int32_t first = Dialog_ShowMessageAsync("Game", "one");
  const int32_t second = Dialog_ShowMessageAsync("Game", "two");
  ASSERT_EQ(fake_.asked.size(), 1u);
  ASSERT_NE(Request(first), nullptr);
  // The fake answers during the call that shows the dialog, so the first request is complete as
  // soon as it is opened, while the second has merely been made.
  EXPECT_EQ(Request(first)->status, kAsyncComplete);
  EXPECT_EQ(Request(second)->status, kAsyncMade);
  // Answered but not yet delivered: the second stays queued however often it is polled.
  Request(second)->poll(Request(second));
  EXPECT_EQ(fake_.asked.size(), 1u);
  // Deliver removes the first record, which is what makes the same poll that did nothing above
  // show the second dialog below.
  EXPECT_EQ(Deliver(first).number, 63);
  Request(second)->poll(Request(second));
  ASSERT_EQ(fake_.asked.size(), 2u);
  EXPECT_EQ(fake_.asked[1].text, "two");
  EXPECT_EQ(Request(second)->status, kAsyncComplete);
}

// Each case writes its answer into the script and then opens the dialog, in that order, because
// the fake answers during the opening call. Delivering at the end of a case empties the queue, so
// the next case's dialog shows at once too.
TEST_F(dialog_Async, EventMapsOfEachKind) {
  struct Case {
    const char* what;
    std::function<int32_t()> open;
    // Just the listed keys are checked; a key left out of both lists, such as the message's
    // result, is not claimed to be absent.
    std::vector<std::pair<std::string, std::string>> text;  // key, text
    std::vector<std::pair<std::string, double>> real;       // key, real
  };
  const Case cases[] = {
      {"question answered Yes",
       [&] {
         // Yes is reported three ways: result as the text "1", and value and status as the number
         // 1.
         fake_.question = 1;
         return Dialog_ShowQuestionAsync("Game", "Go on?");
       },
       {{"result", "1"}},
       {{"value", 1}, {"status", 1}}},
      {"question answered No",
       [&] {
         // No gives an empty result text rather than "0", while value and status are the number 0.
         fake_.question = 0;
         return Dialog_ShowQuestionAsync("Game", "Go on?");
       },
       {{"result", ""}},
       {{"value", 0}, {"status", 0}}},
      {"input of digits then letters",
       [&] {
         // The typed text arrives whole in result, and value is the number it starts with, 42. The
         // preset "7" plays no part once something was typed.
         fake_.input = "42abc";
         return Dialog_InputQueryAsync("Game", "Age?", "7");
       },
       {{"result", "42abc"}},
       {{"value", 42}, {"status", 1}}},
      {"empty input confirmed",
       [&] {
         // Confirming an empty line gives the same result and value as cancelling; status 1
         // against 0 is what tells the two apart.
         fake_.input = "";
         return Dialog_InputQueryAsync("Game", "Age?", "7");
       },
       {{"result", ""}},
       {{"value", 0}, {"status", 1}}},
      {"input cancelled",
       [&] {
         // A cancel does not fall back to the preset: result is empty, not "7".
         fake_.input.reset();
         return Dialog_InputQueryAsync("Game", "Age?", "7");
       },
       {{"result", ""}},
       {{"value", 0}, {"status", 0}}},
      {"message",
       [&] { return Dialog_ShowMessageAsync("Game", "Hello"); },
       {},
       {{"status", 1}}},
      {"login with a two-byte user name",
       [&] {
         // A login's status is not a plain yes or no: it is the length of the user name in bytes
         // plus one, so "ab" gives 2 + 1 = 3.
         fake_.login = {{"ab", "secret"}};
         return Dialog_GetLoginAsync("", "");
       },
       {{"username", "ab"}, {"password", "secret"}},
       {{"status", 3}}},
      {"login with an empty user name",
       [&] {
         // The length rule has an exception: a confirmed login with an empty name has status 0,
         // not 1, which is also the status of a cancelled one. The password still arrives.
         fake_.login = {{"", "pw"}};
         return Dialog_GetLoginAsync("", "");
       },
       {{"username", ""}, {"password", "pw"}},
       {{"status", 0}}},
      {"login cancelled",
       [&] {
         // The name and password offered to the dialog must not come back as if they had been
         // entered, so both are empty after the cancel.
         fake_.login.reset();
         return Dialog_GetLoginAsync("me", "old");
       },
       {{"username", ""}, {"password", ""}},
       {{"status", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = c.open();
    const Delivered d = Deliver(id);
    EXPECT_EQ(d.number, 63);
    EXPECT_EQ(d.Get("id").real, id);
    for (const auto& [key, text] : c.text) EXPECT_EQ(d.Get(key).text, text) << key;
    for (const auto& [key, real] : c.real) {
      // Checked before the number, since a missing key would read as 0 and pass where 0 is
      // expected.
      EXPECT_EQ(d.Get(key).text, "<real>") << key;
      EXPECT_EQ(d.Get(key).real, real) << key;
    }
  }
}

// The name is far longer than a login field normally is, to show that cutting it does not eat into
// the space of the password stored with it.
TEST_F(dialog_Async, ALongUserNameLeavesRoomForThePassword) {
  const std::string user(9000, 'u');
  fake_.login = {{user, "pw"}};
  const Delivered d = Deliver(Dialog_GetLoginAsync("", ""));
  // Cut to the dialog limit, and the password still arrives whole.
  EXPECT_EQ(d.Get("username").text, std::string(kDialogTextLimit, 'u'));
  EXPECT_EQ(d.Get("password").text, "pw");
  // The status counts the name after the cut, not the 9000 bytes that were entered.
  EXPECT_EQ(d.Get("status").real, kDialogTextLimit + 1);
}

TEST_F(dialog_Async, PasswordsReachNoConsole) {
  // The typed password and the offered one both contain "secret", so a single search of the output
  // covers the two of them.
  fake_.login = {{"ann", "hunter2-secret"}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int32_t id = Dialog_GetLoginAsync("ann", "old-secret");
  // One round is enough: the fake answered when the dialog was opened, so this delivers the event
  // and removes the record, with the output still being captured.
  Async_ProcessRequests();
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(Request(id), nullptr) << "delivered";
  EXPECT_EQ(out.find("secret"), std::string::npos) << out;
}

// The script is one shared answer, so changing it between the calls shows which dialog read it
// when: the queued question took its No on opening, the modal one takes Yes.
TEST_F(dialog_Async, EachDialogKeepsItsOwnTextsAndAModalOneAnswersForNone) {
  // The first dialog stays on screen until its event is out; a modal question meanwhile.
  fake_.question = 0;
  const int32_t waiting = Dialog_ShowQuestionAsync("Game", "queued one");
  const int32_t later = Dialog_InputQueryAsync("Game", "later one", "preset");
  fake_.question = 1;
  // A modal question does not queue: it is shown and answered right away although an undelivered
  // dialog is ahead of it.
  EXPECT_TRUE(Dialog_Question("Game", "modal one"));
  // The queued question kept its own No, and the modal Yes completed nothing else.
  const Delivered d = Deliver(waiting);
  EXPECT_EQ(d.Get("status").real, 0);
  EXPECT_EQ(d.Get("result").text, "");
  // Delivering the first event does not itself show the next dialog; that takes the poll below.
  EXPECT_EQ(Request(later)->status, kAsyncMade);
  // The later dialog shows with its own texts, not the modal one's.
  fake_.input = "x";
  Request(later)->poll(Request(later));
  // The three are the queued question, the modal one and now the input, so index 2 is the dialog
  // under test.
  ASSERT_EQ(fake_.asked.size(), 3u);
  EXPECT_EQ(fake_.asked[2].what, "input");
  EXPECT_EQ(fake_.asked[2].text, "later one|preset");
}

// Both kinds of record are dropped together here: "a" is answered but undelivered, and "b" has
// never been shown.
TEST_F(dialog_Async, ARecordDeletedUnansweredLeavesTheQueue) {
  fake_.question = 1;
  Dialog_ShowQuestionAsync("Game", "a");
  const int32_t second = Dialog_ShowQuestionAsync("Game", "b");
  AsyncRequest_DeleteAll();
  EXPECT_EQ(Dialog_Oldest(), nullptr);
  EXPECT_EQ(Request(second), nullptr);
  // A new request starts a fresh queue and shows at once.
  Dialog_ShowQuestionAsync("Game", "c");
  // Had an old record stayed at the head of the queue, "c" would be waiting behind it and the last
  // entry would still be "a".
  EXPECT_EQ(fake_.asked.back().text, "c");
}

// The script holds a successful answer for each kind of dialog tried here, so one that slipped
// through to the desktop would come back as confirmed and be noticed.
TEST_F(dialog_Async, HeadlessDialogsAnswerAsCancelled) {
  g_ConsoleSettings.headless = true;
  fake_.question = 1;
  fake_.input = "typed";
  fake_.login = {{"ab", "pw"}};
  EXPECT_FALSE(Dialog_Question("Game", "Go on?"));
  // A marker text: a cancelled query leaves the caller's string alone instead of clearing it.
  std::string answer = "untouched";
  EXPECT_FALSE(Dialog_InputQuery("Game", "Name?", "", &answer));
  EXPECT_EQ(answer, "untouched");
  EXPECT_EQ(Deliver(Dialog_ShowQuestionAsync("Game", "Go on?")).Get("status").real, 0);
  // The asynchronous kinds still complete and deliver an event when headless. Had no event come,
  // the password would read "<missing>" rather than the empty text.
  const Delivered login = Deliver(Dialog_GetLoginAsync("", ""));
  EXPECT_EQ(login.Get("status").real, 0);
  EXPECT_EQ(login.Get("password").text, "");
  // The cancelled builtin returns an empty text and not the default "x".
  EXPECT_EQ(vm::Call("get_string", {Str("Name?"), Str("x")}).Text(), "");
  EXPECT_TRUE(fake_.asked.empty()) << "nothing reached the desktop";
}

TEST(dialog_Text, LeadingNumbersAndCuts) {
  struct Case {
    const char* text;
    double value;
  };
  // The edges of the number rule: a sign and a missing integer part are accepted ("+.5x" is 0.5),
  // an exponent without digits is ignored ("7e" is 7), and a lone point is 0. Leading blanks are
  // not skipped, so " 5" is 0 where strtod would give 5.
  const Case numbers[] = {{"12.5", 12.5}, {"42abc", 42}, {"-3", -3}, {"+.5x", 0.5}, {"1e3", 1000},
                          {"7e", 7},      {"abc", 0},    {"", 0},    {".", 0},     {" 5", 0}};
  for (const Case& c : numbers) EXPECT_EQ(Dialog_LeadingNumber(c.text), c.value) << c.text;
  // Cuts fall before a character that would not fit whole.
  EXPECT_EQ(Dialog_CutText("abc\xc3\xa9", 4), "abc");
  // The accented letter takes two bytes, so the whole text is 5 bytes long. A limit of 4 would
  // split the letter and drops it; a limit of 5 keeps it.
  EXPECT_EQ(Dialog_CutText("abc\xc3\xa9", 5), "abc\xc3\xa9");
  EXPECT_EQ(Dialog_CutText(nullptr, 5), "");
}

// ---- The builtins ----

using dialog_Builtins = DialogFixture;

// The expected lines are literal, with their odd spelling and spacing, because the comparison is
// exact: "impleneted" and "message_size(w,h)not" have to stay as they are.
TEST_F(dialog_Builtins, LegacyBuiltinsPrintTheirLinesAsTheyAlwaysRead) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* line;
    double result;  // NaN: no result
  };
  // NaN stands for "returned no real". It never equals itself under ==, so the results are
  // compared through vm::SameReal.
  const double none = std::nan("");
  std::vector<Case> cases = {
      {"show_info", {}, "show_info(str) not supported\n", none},
      {"load_info", {Str("a")}, "load_info(str) not supported\n", 0},
      {"show_message_ext", {Str("a"), Str("b"), Str("c"), Str("d")},
       "show_message_ext(str,but1,but2,but3) not impleneted\n", 1},
      {"message_background", {Num(0)}, "message_background(back) not impleneted\n", none},
      {"message_button", {Num(0)}, "message_button(spr) not impleneted\n", none},
      {"message_alpha", {Num(0)}, "message_alpha(alpha) not impleneted\n", none},
      {"message_text_font", {Str("a"), Num(1), Num(2), Num(3)},
       "message_text_font(name,size,color,style) not impleneted\n", none},
      {"message_button_font", {Str("a"), Num(1), Num(2), Num(3)},
       "message_button_font(name,size,color,style) not impleneted\n", none},
      {"message_input_font", {Str("a"), Num(1), Num(2), Num(3)},
       "message_input_font(name,size,color,style) not impleneted\n", none},
      {"message_mouse_color", {Num(0)}, "message_mouse_color(col) not impleneted\n", none},
      {"message_input_color", {Num(0)}, "message_input_color(col) not impleneted\n", none},
      {"message_position", {Num(0), Num(0)}, "message_position(x,y) not impleneted\n", none},
      {"message_size", {Num(0), Num(0)}, "message_size(w,h)not impleneted\n", none},
      {"message_caption", {Num(0), Str("a")}, "message_caption(show,str) not impleneted\n", none},
      {"show_menu", {Str("a|b"), Num(0)}, "show_menu(str,default) not implemented.\n", 0},
      {"show_menu_pos", {Num(0), Num(0), Str("a|b"), Num(0)}, "show_menu_pos(X,Y,str,default) not implemented.\n", 0},
      {"get_color", {Num(0)}, "get_color(def) is not implemented\n", 0},
  };
  // The loop variable is not const because the arguments are moved out of the case, which means a
  // case can be called once.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    double got = none;
    const std::string printed = Printed([&] {
      vm::Result r = vm::Call(c.name, std::move(c.args));
      // got keeps its NaN unless a real comes back, so a builtin that returns nothing and one that
      // returns 0 are told apart.
      if (r.Kind() == VALUE_REAL) got = r.Real();
    });
    EXPECT_EQ(printed, c.line);
    EXPECT_TRUE(vm::SameReal(got, c.result));
  }
  for (const char* name : {"get_directory", "get_directory_alt"}) {
    std::vector<RValue> args = {Str("a")};
    // The _alt form takes one more argument than the plain one.
    if (std::string(name) == "get_directory_alt") args.push_back(Str("/"));
    std::string text;
    // These two are matched by the end of their line alone, and return an empty text instead of a
    // number.
    EXPECT_NE(Printed([&] { text = vm::Call(name, std::move(args)).Text(); }).find("not implemented.\n"),
              std::string::npos);
    EXPECT_EQ(text, "");
  }
  // None of the legacy builtins may open a dialog, not even the ones whose names begin with show_.
  EXPECT_TRUE(fake_.asked.empty());
}

// In the C++ literal "\\#" is a backslash and a hash, which is shown as a bare "#", while an
// unescaped hash becomes a carriage return. A number is turned into text first, so 3 is shown as
// "3".
TEST_F(dialog_Builtins, MessageTextsBreakAtHashAndShowEscapedHashes) {
  struct Case {
    RValue value;
    const char* shown;
  };
  Case cases[] = {
      {Str("Hello#world"), "Hello\rworld"},
      {Str("a \\# b"), "a # b"},
      {Num(3), "3"},
  };
  for (Case& c : cases) {
    vm::Call("show_message", {c.value});
    // Fatal on purpose: calling back() on an empty vector below would be undefined.
    ASSERT_FALSE(fake_.asked.empty());
    EXPECT_EQ(fake_.asked.back().what, "message");
    EXPECT_EQ(fake_.asked.back().text, c.shown);
  }
  // In a game with layers "#" is an ordinary character.
  Version2Mode = true;
  vm::Call("show_message", {Str("a#b")});
  Version2Mode = false;
  EXPECT_EQ(fake_.asked.back().text, "a#b");
}

TEST_F(dialog_Builtins, QuestionsAndInputClearTheKeysAndAnswer) {
  IO_LiveKeyDown('A', 0, false);
  // The live key press reaches the state the game reads at the update, so the key counts as held
  // from here on.
  IO_Update();
  ASSERT_TRUE(IO_KeyDown('A'));
  fake_.question = 1;
  double answer = -1;
  // The line is printed by the builtin itself, so the call runs inside Printed and its result is
  // carried out through answer.
  EXPECT_EQ(Printed([&] { answer = vm::Call("show_question", {Str("Sure?")}).Real(); }), "Finished dialog - IDOK\n");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(fake_.asked.back().caption, ArchiveHeader_Caption()) << "the game's display name";
  EXPECT_FALSE(IO_KeyDown('A')) << "the dialog's keys do not reach the game";
  fake_.question = 0;
  EXPECT_EQ(Printed([&] { answer = vm::Call("show_question", {Str("Sure?")}).Real(); }),
            "Finished dialog - IDCANCEL\n");
  EXPECT_EQ(answer, 0);

  fake_.input = "12.5";
  // Despite its name the builtin keeps the fraction: "12.5" gives 12.5.
  EXPECT_EQ(vm::Call("get_integer", {Str("How many?"), Num(3)}).Real(), 12.5);
  // The numeric default is handed to the dialog as text, so 3 appears as the preset "3".
  EXPECT_EQ(fake_.asked.back().text, "How many?|3");
  fake_.input = "many";
  // A text without a leading number gives 0, not the default 3.
  EXPECT_EQ(vm::Call("get_integer", {Str("How many?"), Num(3)}).Real(), 0);
  fake_.input.reset();
  // Cancelling is distinct from answering 0: the number builtin returns undefined. The text
  // builtin below has no such distinction and returns an empty text.
  EXPECT_TRUE(vm::Call("get_integer", {Str("How many?"), Num(3)}).IsUndefined());
  fake_.input = "Ann";
  EXPECT_EQ(vm::Call("get_string", {Str("Name?"), Str("Bo")}).Text(), "Ann");
  fake_.input.reset();
  EXPECT_EQ(vm::Call("get_string", {Str("Name?"), Str("Bo")}).Text(), "");
}

TEST_F(dialog_Builtins, ChosenFilesJoinTheFileLayersLists) {
  // The lists are shared by the whole process, so they are emptied before and after, to keep other
  // tests' paths out of the checks and these paths out of other tests.
  FileWhitelist_Clear();
  fake_.file = "/home/me/level.txt";
  EXPECT_EQ(vm::Call("get_open_filename", {Str("Levels|*.txt"), Str("")}).Text(), "/home/me/level.txt");
  EXPECT_TRUE(FileWhitelist_Matches(FileWhitelistKind::Read, "/home/me/level.txt"));
  // Choosing a file to open grants reading alone; the same path is not added to the list for
  // writing.
  EXPECT_FALSE(FileWhitelist_Matches(FileWhitelistKind::Write, "/home/me/level.txt"));

  // A save name without an extension gets the filter's first one.
  fake_.file = "/home/me/out";
  EXPECT_EQ(vm::Call("get_save_filename_ext", {Str("Saves|*.sav|All|*.*"), Str("slot"), Str("/home/me"), Str("Save")})
                .Text(),
            "/home/me/out.sav");
  EXPECT_EQ(fake_.asked.back().caption, "Save");
  EXPECT_EQ(fake_.asked.back().text, "Saves|*.sav|All|*.*|slot|/home/me");
  // The path joins the list with its extension added, as the game receives it, so the later open
  // of "/home/me/out.sav" matches.
  EXPECT_TRUE(FileWhitelist_Matches(FileWhitelistKind::Write, "/home/me/out.sav"));

  fake_.file.reset();
  EXPECT_EQ(vm::Call("get_save_filename", {Str("Saves|*.sav"), Str("")}).Text(), "");
  g_ConsoleSettings.headless = true;
  fake_.file = "/home/me/other.txt";
  EXPECT_EQ(vm::Call("get_open_filename", {Str(""), Str("")}).Text(), "") << "headless: cancelled";
  // A dialog cancelled by headless mode must not grant access to the file the script would have
  // chosen.
  EXPECT_FALSE(FileWhitelist_Matches(FileWhitelistKind::Read, "/home/me/other.txt"));
  FileWhitelist_Clear();
}

TEST(dialog_Chooser, DefaultExtensionsAndArgumentVectors) {
  const std::pair<const char*, const char*> extensions[] = {
      {"Text|*.txt", "txt"}, {"Text|*.txt;*.log|All|*.*", "txt"}, {"All|*.*", ""}, {"", ""}, {"No bar.txt", ""}};
  // The extension comes from the first pattern after the first bar, so "*.txt;*.log" gives "txt".
  // The pattern "*.*" names no extension, and a filter without a bar has no pattern at all.
  for (const auto& [filter, extension] : extensions) EXPECT_EQ(Interaction_DefaultExtension(filter), extension);

  // Every text is one argument of its own: nothing is read by a shell.
  const std::string evil = "x; rm -rf ~ $(id)";
  // The name holds shell syntax and must come out unchanged within the single --filename argument,
  // joined to its folder by a slash. For zenity the semicolons between patterns become spaces.
  EXPECT_EQ(PlatformDialogs_ChooserArguments("zenity", true, "Text|*.txt;*.log", evil.c_str(), "/tmp", "Pick"),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Pick",
                                      "--filename=/tmp/" + evil, "--file-filter=Text | *.txt *.log"}));
  // kdialog wants the pattern before the label and one filter per line, the reverse of the game's
  // own order. With neither folder nor name the start path is ".".
  EXPECT_EQ(PlatformDialogs_ChooserArguments("kdialog", false, "Text|*.txt|All|*", "", "", ""),
            (std::vector<std::string>{"kdialog", "--getopenfilename", ".", "*.txt|Text\n*|All"}));
}

TEST_F(dialog_Builtins, KeyboardAndMouseRules) {
  const auto check = [](const char* name, double key) { return vm::Call(name, {Num(key)}).Real(); };
  // Two codes are not real keys: 0 asks whether no key is held and 1 whether some key is. With the
  // state fresh from SetUp the first is therefore 1 and the second 0.
  EXPECT_EQ(check("keyboard_check", 0), 1) << "no key held";
  EXPECT_EQ(check("keyboard_check", 1), 0);
  IO_LiveKeyDown(65, 0, false);
  IO_Update();
  EXPECT_EQ(check("keyboard_check", 0), 0);
  EXPECT_EQ(check("keyboard_check", 1), 1);
  EXPECT_EQ(check("keyboard_check", 65), 1);
  // A code beyond 255 answers 0 instead of reading outside the key tables.
  EXPECT_EQ(check("keyboard_check", 300), 0);
  EXPECT_EQ(check("keyboard_check_pressed", 1), 1);
  EXPECT_TRUE(Keyboard_Check(65));
  vm::Call("keyboard_clear", {Num(65)});
  EXPECT_EQ(check("keyboard_check", 65), 0);

  vm::Call("keyboard_set_map", {Num(300), Num(5)});
  // An unmapped key reports itself, so 300 is the proof that the mapping to 5 was ignored.
  EXPECT_EQ(check("keyboard_get_map", 300), 300) << "outside 0-255 nothing changes";
  vm::Call("keyboard_set_map", {Num(37), Num(65)});
  EXPECT_EQ(check("keyboard_get_map", 37), 65);
  vm::Call("keyboard_unset_map");
  // Unsetting restores the identity map, so key 37 reads as 37 again and no longer as 65.
  EXPECT_EQ(check("keyboard_get_map", 37), 37);

  for (int32_t b = 1; b <= 3; ++b) IO_LiveMouseDown(b, 0, 0);
  IO_Update();
  // Button -1 means any button when checking, and clearing -1 clears the three of them at once.
  ASSERT_EQ(check("mouse_check_button", -1), 1);
  vm::Call("mouse_clear", {Num(-1)});
  for (int32_t b = 1; b <= 3; ++b) EXPECT_EQ(check("mouse_check_button", b), 0) << b;
  IO_LiveWheelUp();
  IO_Update();
  EXPECT_EQ(vm::Call("mouse_wheel_up").Real(), 1);
  EXPECT_EQ(vm::Call("mouse_wheel_down").Real(), 0);
  // The wheel turn is still in the input state at this point and is cleared before the test ends.
  IO_ClearState();
}

// ---- The highscore table ----

std::vector<uint8_t> U32(uint32_t v) {
  // Least significant byte first, whatever the host's byte order: 164 becomes A4 00 00 00.
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
// Neither overload adds a length or a terminator, so the lengths and the padding have to be
// written out by the caller.
void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& more) { out->insert(out->end(), more.begin(), more.end()); }
void Append(std::vector<uint8_t>* out, const std::string& more) { out->insert(out->end(), more.begin(), more.end()); }

// The file of "a" 3, "bcdef" 2 and eight "<nobody>" 0, written out by hand.
std::vector<uint8_t> ExpectedFile() {
  std::vector<uint8_t> f{'H', 'I', 'S', 'C'};
  // The stored length counts the whole file, header included: 8 for the header, 12 for "a", 16 for
  // "bcdef" and 8 times 16 for the empty entries make 164.
  Append(&f, U32(164));
  Append(&f, U32(1));
  // Names are padded with F0 bytes to a multiple of four, but the length before them is the
  // unpadded one: 1 here, followed by 1 + 3 bytes.
  Append(&f, std::string("a\xF0\xF0\xF0"));
  Append(&f, U32(3));
  Append(&f, U32(5));
  Append(&f, std::string("bcdef\xF0\xF0\xF0"));
  Append(&f, U32(2));
  for (int i = 0; i < 8; ++i) {
    // "<nobody>" is exactly eight bytes and needs no padding, so each empty entry takes 4 + 8 + 4
    // = 16 bytes.
    Append(&f, U32(8));
    Append(&f, std::string("<nobody>"));
    Append(&f, U32(0));
  }
  return f;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  // Places count from 1, so the result's index is the place minus one.
  for (int32_t p = 1; p <= kHighscorePlaces; ++p) names.push_back(Highscore_GetName(p));
  return names;
}
std::vector<int32_t> Values() {
  std::vector<int32_t> values;
  for (int32_t p = 1; p <= kHighscorePlaces; ++p) values.push_back(Highscore_GetValue(p));
  return values;
}

// Points the save area at a temporary folder through XDG_DATA_HOME, so that the tests neither read
// nor overwrite a real highscore file, and starts from an empty table with default settings.
class dialog_Highscore : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    root_ = fs::path(testing::TempDir()) / "lumenar_dialog_highscore";
    // The folder's name is fixed, so files from a run that ended early may still be there.
    fs::remove_all(root_);
    // savedData_ stays unset when the variable did not exist, and TearDown then removes it again
    // instead of leaving it set to an empty text.
    if (const char* v = std::getenv("XDG_DATA_HOME")) savedData_ = v;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("Tarn");
    file_ = root_ / "Tarn" / "hiscore.dat";
    // Reset before the table is cleared, since clearing fills the places with the empty-entry name
    // held in these settings.
    Highscore_Settings() = HighscoreDisplaySettings{};
    Highscore_Clear();
    Highscore_Parse(nullptr, 0);
    Highscore_SaveIfChanged();  // forgets any change an earlier test left
  }
  void TearDown() override {
    Highscore_Settings() = HighscoreDisplaySettings{};
    Highscore_Clear();
    if (savedData_) {
      setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(root_);
    DialogFixture::TearDown();
  }
  std::vector<uint8_t> FileBytes() const {
    // A file that does not exist gives an empty vector rather than an error, so a comparison with
    // the expected bytes simply fails.
    std::ifstream in(file_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteBytes(const std::vector<uint8_t>& bytes) const {
    // The game's folder does not exist in a fresh save area, and opening the stream would not
    // create it.
    fs::create_directories(file_.parent_path());
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path root_, file_;
  std::optional<std::string> savedData_;
};

TEST_F(dialog_Highscore, TheFileByteForByteAndBackAgain) {
  // Added lowest first, so the expected file also proves that the table is kept in falling order
  // of value.
  vm::Call("highscore_add", {Str("bcdef"), Num(2)});
  vm::Call("highscore_add", {Str("a"), Num(3)});
  ASSERT_TRUE(Highscore_Changed());
  Highscore_SaveIfChanged();
  EXPECT_FALSE(Highscore_Changed());
  EXPECT_EQ(FileBytes(), ExpectedFile());

  // Emptied in between, so that the names checked below can have come from nowhere but the file.
  Highscore_Clear();
  Highscore_Load();
  std::vector<std::string> names(10, "<nobody>");
  names[0] = "a";
  names[1] = "bcdef";
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(Values(), (std::vector<int32_t>{3, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(vm::Call("highscore_name", {Num(2)}).Text(), "bcdef");
  EXPECT_EQ(vm::Call("highscore_value", {Num(1)}).Real(), 3);
  // Places run from 1 to 10; the ones just outside and a negative one give an empty name and the
  // value 0.
  for (double place : {0.0, 11.0, -1.0}) {
    EXPECT_EQ(vm::Call("highscore_name", {Num(place)}).Text(), "");
    EXPECT_EQ(vm::Call("highscore_value", {Num(place)}).Real(), 0);
  }
}

TEST_F(dialog_Highscore, ClearingAloneLeavesTheFileAsItWas) {
  WriteBytes(ExpectedFile());
  Highscore_Load();
  // Clearing does not count as a change, so the save that follows writes nothing. Otherwise the
  // file would now hold ten empty entries.
  vm::Call("highscore_clear");
  EXPECT_EQ(Highscore_GetName(1), std::string("<nobody>"));
  Highscore_SaveIfChanged();
  EXPECT_EQ(FileBytes(), ExpectedFile());
}

TEST_F(dialog_Highscore, DamagedFilesKeepWhatTheyCannotGive) {
  const std::vector<uint8_t> good = ExpectedFile();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> firstTwo;  // places 1 and 2 afterwards
  };
  std::vector<uint8_t> tooLong = good;
  // Byte 4 is the low byte of the stored length, 164 in the good file, so this claims one byte
  // more than there is.
  tooLong[4] = 165;  // a stored length beyond the file's size
  std::vector<uint8_t> foreign = good;
  foreign[0] = 'X';
  std::vector<uint8_t> badSecond = good;
  // The second entry starts at 8 + 12 = 20. Setting its two low length bytes to 1 gives 1 + 256 =
  // 257, one above the limit.
  badSecond[20] = 1;  // the second name's length becomes 257
  badSecond[21] = 1;
  std::vector<uint8_t> cut(good.begin(), good.begin() + 30);
  // The stored length is made to agree with the cut, so the header passes and the entry itself is
  // what fails: its length is at 20, its padded name would fill bytes 24 to 31, and the data ends
  // at 30.
  cut[4] = 30;
  const Case cases[] = {
      {"stored length beyond the size", tooLong, {"keep1", "keep2"}},
      {"not a highscore file", foreign, {"keep1", "keep2"}},
      {"a name length above 256 ends the reading", badSecond, {"a", "keep2"}},
      {"an entry running past the end", cut, {"a", "keep2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, because a partly readable file replaces place 1 with "a". A bad
    // header changes nothing; a bad entry ends the reading but keeps what was read before it.
    Highscore_SetEntry(1, "keep1", 10);
    Highscore_SetEntry(2, "keep2", 9);
    WriteBytes(c.bytes);
    Highscore_Load();
    EXPECT_EQ(Highscore_GetName(1), c.firstTwo[0]);
    EXPECT_EQ(Highscore_GetName(2), c.firstTwo[1]);
  }
}

TEST_F(dialog_Highscore, AddingFindsThePlaceBehindEqualValues) {
  // A new value has to be greater than one in the table to get in; being equal to the last place
  // is not enough.
  vm::Call("highscore_add", {Str("none"), Num(0)});
  EXPECT_FALSE(Highscore_Changed()) << "0 to ten zeros adds nothing";
  EXPECT_EQ(Names(), std::vector<std::string>(10, "<nobody>"));

  vm::Call("highscore_add", {Str("first"), Num(50)});
  vm::Call("highscore_add", {Str("second"), Num(50)});
  EXPECT_EQ(Highscore_GetName(1), std::string("first"));
  EXPECT_EQ(Highscore_GetName(2), std::string("second"));
  EXPECT_EQ(Highscore_GetValue(2), 50);

  // Each value beats the ones before it and enters at place 1. After ten of them the table holds
  // 109 down to 100, and both entries of 50 have been pushed out.
  for (int32_t v = 100; v < 110; ++v) Highscore_Add("top", v);
  EXPECT_EQ(Highscore_GetValue(10), 100) << "the old entries dropped out at place 10";
  Highscore_Add("low", -5);
  EXPECT_EQ(Highscore_GetValue(10), 100);

  // This builtin takes no arguments: the value comes from the run state's score and the name is
  // the fixed text "DEFAULT".
  g_RunState.score = 1000;
  vm::Call("highscore_add_current");
  EXPECT_EQ(Highscore_GetName(1), std::string("DEFAULT"));
  EXPECT_EQ(Highscore_GetValue(1), 1000);
}

TEST_F(dialog_Highscore, LongNamesAreCutOnACharacterBoundaryAndSurviveTheFile) {
  // 255 bytes, then a two-byte character that would end at byte 257.
  const std::string name = std::string(255, 'n') + "\xC3\xA9" + "tail";
  // The limit is 256 bytes. Keeping byte 256 would keep half of the two-byte character, so the cut
  // falls at 255. Without a cut the stored length would exceed 256, and loading would stop there
  // and lose "after".
  Highscore_Add(name.c_str(), 5);
  Highscore_Add("after", 4);
  EXPECT_EQ(std::string(Highscore_GetName(1)), std::string(255, 'n'));
  Highscore_SaveIfChanged();
  Highscore_Clear();
  Highscore_Load();
  EXPECT_EQ(std::string(Highscore_GetName(1)), std::string(255, 'n'));
  EXPECT_EQ(std::string(Highscore_GetName(2)), "after") << "the entries behind it are kept";

  // The empty-entry name the game sets is cut alike.
  vm::Call("highscore_set_strings", {Str("Best"), Str(std::string(300, 'e').c_str()), Str("Esc")});
  // The new empty-entry name shows up in the table through this clear, which fills the ten places
  // with it. It is plain one-byte letters, so it is cut at exactly 256.
  vm::Call("highscore_clear");
  EXPECT_EQ(std::string(Highscore_GetName(10)), std::string(256, 'e'));
  EXPECT_EQ(Highscore_Settings().caption, "Best");
}

// draw_highscore against the recording device: the rows' top-left corners.
struct TV {
  // The batch's raw memory is read through this struct, so the order and sizes of its fields must
  // match the vertices that text drawing writes: 24 bytes each.
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// Adds a device that records instead of drawing and a font of fixed character width, so that the
// place of each glyph can be worked out by hand.
class dialog_DrawHighscore : public dialog_Highscore {
 protected:
  void SetUp() override {
    dialog_Highscore::SetUp();
    g_Device = &device_;
    GPUState::Reset();
    Graphics_Batch_FreeAll();
    std::vector<uint32_t> pixels(128 * 16, 0xFFFFFFFF);
    // The size is in bytes: 128 by 16 pixels of 4 bytes each.
    page_ = Texture_Create(128, 16, reinterpret_cast<uint8_t*>(pixels.data()), 128 * 16 * 4);
    lumarc::FontSpec f = textfix::MonoFont();
    f.region = 0;
    // A fatal failure in SetUp makes Google Test skip the test body, so nothing is drawn with a
    // font that did not load.
    ASSERT_TRUE(textfix::Load({f}, {textfix::Region(0, 0, 128, 16, page_)}));
    g_TextState = TextDrawState{};
    Text_SetFont(0);
    g_DrawState = DrawState{};
    g_TextureDrawState = TextureDrawState{};
  }
  void TearDown() override {
    Font_Shutdown();
    Font_DeleteDefault();
    g_TextState = TextDrawState{};
    Graphics_Batch_FreeAll();
    Texture_FreeAll();
    // Cleared after the batch and the textures are freed, and before the fixture with device_ in
    // it is destroyed, so the global never points at a dead device.
    g_Device = nullptr;
    dialog_Highscore::TearDown();
  }
  int32_t page_ = -1;
  RecordingDevice device_;
};

TEST_F(dialog_DrawHighscore, RowsStepByATenthOfTheHeight) {
  Highscore_SetEntry(1, "ab", 123);
  // Empty names draw no glyphs, so each of these rows adds a single quad, its "7".
  for (int32_t p = 2; p <= 10; ++p) Highscore_SetEntry(p, "", 7);
  vm::Call("draw_highscore", {Num(10), Num(0), Num(200), Num(95)});
  // Glyph quads of 8-wide characters: "ab" at x 10, "123" ending at x 200, then "7" for the rest.
  std::vector<std::pair<float, float>> corners;
  // The vertices are read from the batch while still pending there, with no flush between the
  // drawing and the check.
  const auto* v = reinterpret_cast<const TV*>(g_Batch.array);
  // A glyph is two triangles, six vertices, of which the first is the top-left corner. The bound i
  // + 5 keeps to whole glyphs.
  for (int32_t i = 0; i + 5 < g_Batch.count; i += 6) corners.emplace_back(v[i].x, v[i].y);
  // Names start at the left edge, 10 and 18. Values end at the right edge: three characters of 8
  // start at 200 - 24 = 176.
  std::vector<std::pair<float, float>> expected{{10, 0}, {18, 0}, {176, 0}, {184, 0}, {192, 0}};
  // The row step is a whole number: 95 / 10 is cut to 9, so the last row is at y 81, not 85.5. A
  // single digit starts at 200 - 8 = 192.
  for (int32_t row = 1; row < 10; ++row) expected.emplace_back(192, static_cast<float>(9 * row));
  EXPECT_EQ(corners, expected);
}

// The whole runner: the table is read at start from the game's save folder and written at the end.
class dialog_Runner : public testing::Test {
 protected:
  void SetUp() override {
    rungame::Reset();
    if (const char* v = std::getenv("XDG_DATA_HOME")) savedData_ = v;
    // The random suffix keeps test processes running at the same time out of each other's save
    // folders.
    root_ = fs::path(testing::TempDir()) / ("lumenar_dialog_runner_" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    rungame::Reset();
    if (savedData_) {
      setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(root_);
  }
  // Plays a one-room game whose object runs behaviour 0 on event type 0 and behaviour 1 on its
  // step. Behaviour 0 is the test's part and must be set before the call; behaviour 1 ends the
  // game on the first step.
  int Run(const std::string& name) {
    rungame::GameSpec game;
    game.objects = {{"obj_scorer", false, {{0, 0, 0}, {3, 0, 1}}}};
    game.rooms = {{"rm_only", 60, false, -1, {{0, 0, 0, 100001}}}};
    game.roomOrder = {0};
    rungame::Behaviour(1) = [](CInstance*) { RunState_SetPendingRoomChange(kRoomChangeEndGame); };
    return rungame::RunRunner({"-headless", "-game", rungame::WriteArchive(game, name)});
  }
  // Searches the whole tree, so the test finds the file wherever the runner put it and can then
  // check the folder it chose.
  std::vector<fs::path> Found(const std::string& name) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      if (e.path().filename() == name) out.push_back(e.path());
    }
    return out;
  }
  fs::path root_;
  std::optional<std::string> savedData_;
};

TEST_F(dialog_Runner, TheTableOutlivesTheRunAndHeadlessDialogsAreCancelled) {
  // Static, because the behaviour lambda captures nothing and could not reach a local. It is
  // cleared by hand since it keeps its contents when the test is repeated in one process.
  static std::vector<std::string> seen;
  seen.clear();
  rungame::Behaviour(0) = [](CInstance*) { vm::Call("highscore_add", {Str("Ann"), Num(70)}); };
  ASSERT_EQ(Run("scores"), 0);
  const std::vector<fs::path> files = Found("hiscore.dat");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path().filename(), "RunnerFixture") << "the game's own save folder";
  // The header is 8 bytes, "Ann" takes 4 + 4 + 4 = 12 with one byte of padding, and the nine empty
  // entries take 16 each: 164 in total.
  EXPECT_EQ(fs::file_size(files[0]), 8u + 12u + 9u * 16u);

  rungame::Behaviour(0) = [](CInstance*) {
    seen.push_back(vm::Call("highscore_name", {Num(1)}).Text());
    // The run is headless, so the question returns 0 as if cancelled; the key check after it gives
    // 1 because no key is held.
    seen.push_back(std::to_string(vm::Call("show_question", {Str("Quit?")}).Id()));
    seen.push_back(std::to_string(vm::Call("keyboard_check", {Num(0)}).Id()));
  };
  // The archive has another name but the same save folder, which is why this run finds "Ann" in
  // the table the first one wrote.
  ASSERT_EQ(Run("scores_again"), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Ann", "0", "1"}));
}

}  // namespace
