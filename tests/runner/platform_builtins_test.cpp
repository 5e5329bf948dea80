// The platform layer and its builtins: opening URLs through a fake opener that records its argument
// vector, the language table, the pause signal, the keyed machine identifier, hashing and base64,
// the virtual keys, the GUI size and launching another game.
#include "runner/platform_builtins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_header.h"
#include "data/ds_builders.h"
#include "data/ds_map.h"
#include "data/file_layer.h"
#include "gfx/display.h"
#include "draw/room_draw.h"
#include "runner/platform_layer.h"
#include "runner/startup.h"
#include "input/virtual_keys.h"
#include "input/window.h"
#include "runtime/builtin.h"
#include "runtime/input_interface.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

namespace {

namespace fs = std::filesystem;
using vm::Num;
using vm::RealOf;
using vm::Str;
using vm::TextOf;

// The message of the last error report, fatal or not ("" when none), forgotten afterwards.
std::string TakeMessage() {
  const std::string report = vm::TakeReportedError();
  // The wanted text lies between a colon with three line breaks and the next line that starts with
  // "#". From "head:\n\n\ntext\n#tail" this returns "text". Without the first marker it starts at
  // 0, and without the second it runs to the end.
  size_t start = report.find(":\n\n\n");
  start = start == std::string::npos ? 0 : start + 4;
  size_t end = report.find("\n#", start);
  if (end == std::string::npos) end = report.size();
  return report.substr(start, end - start);
}

// Puts one environment variable back when it goes out of scope. The optional keeps an unset
// variable apart from one set to empty text. Only the name's pointer is stored, so the name must
// outlive the object, as the literals used here do.
class SavedEnv {
 public:
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const fs::path& p) {
  // A file that cannot be opened reads as empty text, which is how Opened() ends up with no lines
  // when the opener never ran.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A temporary home with a save area and a program folder, and an xdg-open first on PATH that writes
// its argument count and each argument on a line of its own.
class platform_Builtins : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(testing::TempDir()) / (std::string("lumenar_platform_") + info->name());
    // Clears what an interrupted earlier run of the same test may have left, since the folder name
    // depends only on the test's name.
    fs::remove_all(root_);
    program_ = root_ / "program";
    // The last part must match the name given to LoadSave_SetGameName, because the save area is
    // expected in a folder of that name under XDG_DATA_HOME.
    save_ = root_ / "data" / "Tarn";
    fs::create_directories(program_);
    fs::create_directories(root_ / "bin");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    LoadSave_SetRoamingSaveArea(false);
    LoadSave_SetGameName("Tarn");
    LoadSave_SetProgramFolder(program_.c_str());
    fs::create_directories(save_);

    record_ = root_ / "opened.txt";
    const fs::path opener = root_ / "bin" / "xdg-open";
    // The script writes to a ".part" file and then renames it. Opened() waits only for the final
    // name to exist, so without the rename it could read a half-written record.
    WriteFile(opener, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + record_.string() +
                          ".part\"\nmv \"" + record_.string() + ".part\" \"" + record_.string() + "\"\n");
    // A file made by ofstream has no execute permission, and the script could not be started
    // without it.
    fs::permissions(opener, fs::perms::owner_all);
    // The temporary folder goes first so that this xdg-open is found before a real one. The old
    // PATH stays behind it because the script itself needs mv.
    setenv("PATH", ((root_ / "bin").string() + ":" + savedPathText_).c_str(), 1);

    BuiltinFunction_FreeAll();
    PlatformBuiltins_RegisterFunctions();
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    fs::remove_all(root_);
  }

  // The arguments the opener was started with (count first); empty when it did not run in time.
  std::vector<std::string> Opened() {
    // The opener is a separate process, so the record may appear late. The loop waits at most 200
    // times 10 ms, about two seconds.
    for (int i = 0; i < 200 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(record_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Removed so that the next call waits for a new run instead of reading this one again.
    fs::remove(record_);
    return lines;
  }
  bool OpenerRan() {
    // Gives an opener that was wrongly started a moment to leave its record before the absence is
    // believed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(record_);
  }

  // These members are built before SetUp changes the environment and destroyed after TearDown, so
  // they hold and restore the values from before the test.
  SavedEnv home_{"HOME"}, data_{"XDG_DATA_HOME"}, config_{"XDG_CONFIG_HOME"}, path_{"PATH"};
  std::string savedPathText_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  fs::path root_, program_, save_, record_;
};

TEST(platform_Url, NormaliserTurnsBackslashesAndReducesDoubledSlashes) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"http://example.org//a///b", "http://example.org/a/b"},
      {"https:\\\\example.org\\x\\y", "https://example.org/x/y"},
      {"//server/share", "/server/share"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"file:///tmp//x", "file:///tmp/x"},
      {"a:////b", "a:///b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Url_Normalise(c.in), c.out) << c.in;
}

TEST_F(platform_Builtins, UrlOpenHandsTheUrlAsOneArgument) {
  ScriptErrorCatcher errors;
  // The space, "&", "$(" and ";" would split or run something if the text passed through a shell.
  // A recorded count of 1 with the text unchanged shows that it did not.
  const char* url = "https://example.org/a b?x=1&y=$(touch /tmp/no);z";
  EXPECT_EQ(RealOf("url_open", {Str(url)}), 0);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"1", url}));
  // The protocol is recognised in capitals too, and is handed on as written.
  EXPECT_EQ(RealOf("url_open_ext", {Str("MAILTO:someone@example.org"), Str("_blank")}), 0);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"1", "MAILTO:someone@example.org"}));

  // A file name of the save area goes out as a file URL of its full path.
  WriteFile(save_ / "notes.txt", "x");
  EXPECT_EQ(RealOf("url_open", {Str("notes.txt")}), 0);
  // The expected path is normalised because the temporary folder's name may bring a doubled slash
  // with it.
  EXPECT_EQ(Opened(), (std::vector<std::string>{"1", "file:" + (save_ / "notes.txt").lexically_normal().string()}));
  // This file exists only in the program folder, so finding it shows that the search goes on there
  // after the save area.
  WriteFile(program_ / "manual.txt", "x");
  EXPECT_EQ(RealOf("url_open_full", {Str("manual.txt"), Str("_self"), Str("")}), 0);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"1", "file:" + (program_ / "manual.txt").lexically_normal().string()}));
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(platform_Builtins, UrlOpenRefusals) {
  ScriptErrorCatcher errors;
  struct Case {
    std::vector<RValue> args;
    int32_t argc;
    double result;
    const char* message;
  };
  // Two kinds of refusal are told apart by the result. Refused file URIs, names that match no file
  // and bad arguments answer 0, while a URL that gets as far as launching and is turned down there
  // answers 1. "FILE:/x" is of the first kind and "FILE:x", without the slash, of the second.
  std::vector<Case> cases;
  cases.push_back({{Str("FILE:/x")}, 1, 0, "file URI protocol not support."});
  cases.push_back({{Str("file:///etc/passwd")}, 1, 0, "file URI protocol not support."});
  cases.push_back({{Str("missing.txt")}, 1, 0,
                   "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                   "included file."});
  cases.push_back({{Str("../../etc/passwd")}, 1, 0,
                   "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                   "included file."});
  cases.push_back({{Str("https://example.org/\" & calc")}, 1, 1, "Could not launch openUrl"});
  cases.push_back({{Str("https://example.org/\nsecond")}, 1, 1, "Could not launch openUrl"});
  cases.push_back({{Str("javascript:alert(1)")}, 1, 1, "Could not launch openUrl"});
  cases.push_back({{Str("FILE:x")}, 1, 1, "Could not launch openUrl"});
  cases.push_back({{Str("https://example.org"), Str("x")}, 2, 0, "Illegal argument count"});
  cases.push_back({{Num(3)}, 1, 0, "Illegal argument type"});
  for (Case& c : cases) {
    const std::string shown = vm::Text(c.args[0]);
    // The count is passed on its own, so the row with two arguments can reach the handler's count
    // check.
    RValue r = vm::CallHandler("url_open", c.args, c.argc);
    EXPECT_EQ(r.Kind(), VALUE_REAL) << shown;
    EXPECT_EQ(r.real, c.result) << shown;
    Value_Free(&r);
    EXPECT_EQ(TakeMessage(), c.message) << shown;
    vm::FreeAll(c.args);
  }
  // One check covers all rows, because nothing in the loop removes a record that an opener would
  // have left.
  EXPECT_FALSE(OpenerRan());
}

TEST_F(platform_Builtins, HashesAndBase64) {
  struct Case {
    const char* fn;
    const char* in;
    const char* out;
  };
  // The "utf8" functions hash the bytes as they are, so "abc" is three bytes, while the "unicode"
  // ones hash two bytes a character, six for "abc", and give another digest. The last character of
  // the longer text is U+1F600, which is hashed as 0xF600. Decoding accepts missing padding: "aGk"
  // gives "hi". "AGhp" decodes to a zero byte followed by "hi", hence the empty text.
  const Case cases[] = {
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5_string_utf8", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"md5_string_utf8", "h\xC3\xA9", "33fcd01258e6ba07ef405dc9e721f3a7"},
      {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1_string_utf8", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      // One 16-bit unit a character; a character beyond 0xFFFF keeps its low 16 bits.
      {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
      {"md5_string_unicode", "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "38cc1d049c7be1345a529387431ce593"},
      {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
      {"sha1_string_unicode", "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "7fd3bb86b78b2dd0e38e48602ed10050476affa2"},
      {"base64_encode", "hello", "aGVsbG8="},
      {"base64_encode", "", ""},
      {"base64_decode", "aGVsbG8=", "hello"},
      {"base64_decode", "aGk", "hi"},
      {"base64_decode", "AGhp", ""},  // the text ends at the first zero byte
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.fn, {Str(c.in)}), c.out) << c.fn << "(" << c.in << ")";
}

TEST_F(platform_Builtins, FileHashesReadTheSaveAreaFirst) {
  std::string big(5000, 'a');  // more than two reading pieces
  WriteFile(program_ / "data.bin", "abc");
  EXPECT_EQ(TextOf("md5_file", {Str("data.bin")}), "900150983cd24fb0d6963f7d28e17f72");
  // The same name now exists in both folders with different contents, so the hashes below show
  // which copy was read.
  WriteFile(save_ / "data.bin", big);
  EXPECT_EQ(TextOf("sha1_file", {Str("data.bin")}), TextOf("sha1_string_utf8", {Str(big.c_str())}));
  EXPECT_EQ(TextOf("md5_file", {Str("data.bin")}), TextOf("md5_string_utf8", {Str(big.c_str())}));
  // A file that cannot be read gives empty text, not the digest of empty input.
  EXPECT_EQ(TextOf("md5_file", {Str("missing.bin")}), "");
  EXPECT_EQ(TextOf("sha1_file", {Str("../outside.bin")}), "");
}

TEST_F(platform_Builtins, KwgPlayerRunStartsOnlyArchivesOfTheProgramFolder) {
  ScriptErrorCatcher errors;
  // The zero bytes are added as a counted string, because a literal with them inside would be cut
  // at the first one.
  WriteFile(program_ / "other.win", std::string("FORM") + std::string(8, '\0'));
  WriteFile(program_ / "readme.txt", "not a game");
  WriteFile(root_ / "outside.win", std::string("FORM") + std::string(8, '\0'));
  WriteFile(save_ / "saved.win", std::string("FORM") + std::string(8, '\0'));
  const std::string outside = (root_ / "outside.win").string();
  // Each name fails in its own way: wrong contents, a path climbing out of the program folder, an
  // absolute path, an archive found only in the save area, and no name at all.
  for (const char* refused : {"readme.txt", "../outside.win", outside.c_str(), "saved.win", ""}) {
    EXPECT_FALSE(PlatformBuiltins_RunGame(refused, "")) << refused;
    EXPECT_FALSE(Run_GameChangeRequested()) << refused;
    // Taking the message also forgets it, so each name must produce a report of its own.
    EXPECT_NE(TakeMessage(), "") << refused;
  }
  // The archive itself is acceptable here; the save folder name that climbs out is what gets
  // refused.
  EXPECT_FALSE(PlatformBuiltins_RunGame("other.win", "../../elsewhere"));
  EXPECT_NE(TakeMessage(), "");
  EXPECT_FALSE(Run_GameChangeRequested());

  vm::Call("kwg_player_run", {Str("other.win"), Str("other_saves"), Str(""), Str("")});
  EXPECT_EQ(TakeMessage(), "");
  EXPECT_TRUE(Run_GameChangeRequested());
  // Null arguments withdraw the request, which would otherwise stay pending for later tests.
  Run_RequestGameChange(nullptr, nullptr);
  EXPECT_FALSE(Run_GameChangeRequested());
}

TEST_F(platform_Builtins, VirtualKeys) {
  ScriptErrorCatcher errors;
  VirtualKeys_Free();
  VirtualKeys_Start();
  // Valid handles run from 1 to kVirtualKeySlots, so 0 and one past the last slot are the nearest
  // wrong values on either side.
  vm::Call("virtual_key_show", {Num(0)});
  EXPECT_EQ(TakeMessage(), "Illegal virtual key handle");
  vm::Call("virtual_key_hide", {Num(kVirtualKeySlots + 1)});
  EXPECT_EQ(TakeMessage(), "Illegal virtual key handle");

  const double handle = RealOf("virtual_key_add", {Num(10), Num(20), Num(30), Num(40), Num(65)});
  ASSERT_EQ(handle, 1);
  // Handles count from 1 and the table from 0, so handle 1 is entry 0. The key stores its far
  // corner rather than its size: 10 + 30 is 40 and 20 + 40 is 60.
  const VirtualKey& k = VirtualKeys_Table()[0];
  EXPECT_EQ(k.x2, 40);
  EXPECT_EQ(k.y2, 60);
  EXPECT_EQ(k.key, 65);
  vm::Call("virtual_key_show", {Num(handle)});
  EXPECT_EQ(k.flags, kVirtualKeyInUse | kVirtualKeyShown);
  vm::Call("virtual_key_hide", {Num(handle)});
  // Hiding clears only the shown flag; the slot stays taken until the key is deleted.
  EXPECT_EQ(k.flags, kVirtualKeyInUse);
  // Fills the remaining slots, each answering the next handle, so that the add after the loop
  // finds no room and answers -1.
  for (int32_t i = 1; i < kVirtualKeySlots; ++i) {
    EXPECT_EQ(RealOf("virtual_key_add", {Num(0), Num(0), Num(1), Num(1), Num(1)}), i + 1);
  }
  EXPECT_EQ(RealOf("virtual_key_add", {Num(0), Num(0), Num(1), Num(1), Num(1)}), -1);
  vm::Call("virtual_key_delete", {Num(5)});
  // A deleted slot is handed out again under its old handle, so a script that still holds 5 would
  // now reach the new key.
  EXPECT_EQ(RealOf("virtual_key_add", {Num(0), Num(0), Num(1), Num(1), Num(1)}), 5);
  EXPECT_EQ(TakeMessage(), "");
  VirtualKeys_Free();
  // Once the table is freed, adding answers -1 just as it does when the table is full.
  EXPECT_EQ(RealOf("virtual_key_add", {Num(0), Num(0), Num(1), Num(1), Num(1)}), -1);
}

TEST_F(platform_Builtins, GuiSizeAndDevices) {
  const RoomDrawState saved = g_RoomDraw;
  EXPECT_EQ(RealOf("display_set_gui_size", {Num(320), Num(240)}), 0);
  EXPECT_EQ(RealOf("display_get_gui_width", {}), 320);
  EXPECT_EQ(RealOf("display_get_gui_height", {}), 240);
  vm::Call("display_set_gui_maximise", {Num(2), Num(3)});
  // Maximising replaces the fixed size set above, so the width is the display's again and no
  // longer 320.
  EXPECT_EQ(RealOf("display_get_gui_width", {}), Platform_GetDisplayWidth());
  EXPECT_EQ(g_RoomDraw.guiMaxScaleY, 3.0f);
  // The call gave only the two scales; an offset that was left out is held as 2 to the power 31.
  EXPECT_EQ(g_RoomDraw.guiMaxOffsetX, 2147483648.0);
  g_RoomDraw = saved;

  EXPECT_EQ(RealOf("device_mouse_raw_x", {Num(10)}), 0);
  EXPECT_EQ(RealOf("device_mouse_raw_y", {Num(-1)}), 0);
  // For a device number out of range the raw position and button queries answer 0, but the GUI
  // conversion answers undefined. Device 0 gets a real answer.
  EXPECT_TRUE(vm::Call("device_mouse_x_to_gui", {Num(10)}).IsUndefined());
  EXPECT_FALSE(vm::Call("device_mouse_y_to_gui", {Num(0)}).IsUndefined());
  EXPECT_EQ(RealOf("device_mouse_check_button", {Num(12), Num(1)}), 0);
}

TEST_F(platform_Builtins, OsInfoDescribesTheAdaptersAndTheHashedMachine) {
  const std::vector<DisplayAdapter> saved = g_Adapters;
  g_Adapters.assign(1, DisplayAdapter{});
  std::snprintf(g_Adapters[0].description, sizeof g_Adapters[0].description, "llvmpipe (LLVM 15.0.6, 256 bits)");
  std::snprintf(g_Adapters[0].deviceName, sizeof g_Adapters[0].deviceName, "Mesa");
  const int32_t id = static_cast<int32_t>(RealOf("os_get_info", {}));
  // Put back before the first assertion, since a failed ASSERT leaves the function at once.
  g_Adapters = saved;
  DsMap* map = DsMap_GetByIndex(id);
  ASSERT_NE(map, nullptr);
  // A missing key gives "(absent)", so it cannot be mistaken for an entry with empty text. The
  // lookup key is freed only after the value has been copied out.
  auto text = [map](const char* key) {
    RValue k = Str(key);
    const DsMapEntry* e = map->Find(&k);
    std::string out = e == nullptr ? "(absent)" : vm::Text(e->value);
    Value_Free(&k);
    return out;
  };
  EXPECT_EQ(map->GetCount(), 6);
  EXPECT_EQ(text("video_adapter_0_name"), "llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_EQ(text("video_adapter_0_device_name"), "Mesa");
  EXPECT_EQ(text("video_adapter_0_device_identifier"), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(text("udid"), Platform_GetMachineGuid());
  DsMap_DestroyById(id);
}

TEST(platform_Layer, LanguageRegionAndFixedAnswers) {
  struct IdCase {
    int32_t id;
    const char* code;
  };
  const IdCase ids[] = {{46, "dsb"}, {3, "ca"}, {6, "da"}, {9, "en"}, {106, "yo"}, {0, nullptr}, {999, nullptr}};
  for (const IdCase& c : ids) {
    const char* code = Platform_LanguageCodeOfId(c.id);
    // Both sides turn null into "(none)", because a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(code != nullptr ? std::string(code) : "(none)", c.code != nullptr ? c.code : "(none)") << c.id;
  }
  struct LocaleCase {
    const char* locale;
    const char* language;
    const char* region;
  };
  // The language ends at "_" and the region at "." or "@". A language that is not in the table
  // becomes "--", yet its region is kept, as "xx_YY" shows.
  const LocaleCase locales[] = {
      {"da_DK.UTF-8", "da", "DK"}, {"gsw_CH", "gsw", "CH"}, {"pt_BR.utf8@euro", "pt", "BR"},
      {"C", "--", ""},             {"POSIX", "--", ""},     {"xx_YY", "--", "YY"},
      {"", "--", ""},              {"de", "de", ""},
  };
  for (const LocaleCase& c : locales) {
    EXPECT_STREQ(Platform_LanguageOfLocale(c.locale), c.language) << c.locale;
    EXPECT_EQ(Platform_RegionOfLocale(c.locale), c.region) << c.locale;
  }
  SavedEnv all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
  unsetenv("LC_ALL");
  // An empty variable counts as unset, so the search passes over LC_MESSAGES and takes LANG.
  // LC_ALL, once set below, wins over both.
  setenv("LC_MESSAGES", "", 1);
  setenv("LANG", "fi_FI.UTF-8", 1);
  EXPECT_STREQ(Platform_GetLanguage(), "fi");
  EXPECT_EQ(Platform_GetRegion(), "FI");
  setenv("LC_ALL", "sv_SE", 1);
  EXPECT_STREQ(Platform_GetLanguage(), "sv");

  EXPECT_EQ(Platform_GetOSVersion(), 655360);
  EXPECT_EQ(Platform_GetOSType(), 0);
  EXPECT_EQ(Platform_GetOSDevice(), -1);
  EXPECT_STREQ(Platform_GetUserName(), "player");
}

// A pause asked for (the window lost activation) lasts exactly the next step.
TEST(platform_Layer, PauseLastsExactlyOneStep) {
  PlatformBuiltins_FillTables();
  Platform_StepTick();
  EXPECT_FALSE(Platform_IsPaused());
  Platform_RequestPause();
  // The request only marks the next step. The pause shows after the following tick and is gone
  // after the one after that.
  EXPECT_FALSE(Platform_IsPaused());
  Platform_StepTick();
  EXPECT_TRUE(Platform_IsPaused());
  Platform_StepTick();
  EXPECT_FALSE(Platform_IsPaused());
  Platform_StepTick();
  EXPECT_FALSE(Platform_IsPaused());
  InputInterface_Reset();
}

TEST(platform_Layer, MachineIdReachesGamesOnlyAsAKeyedHash) {
  // The keyed hash is HMAC-SHA1 (two vectors of its RFC).
  const std::vector<uint8_t> key1(20, 0x0B);
  // The key length is passed explicitly, as a key is raw bytes and not text that ends at a zero.
  EXPECT_EQ(Platform_HashMachineId("Hi There", key1.data(), key1.size()), "b617318655057264e28bc0b6fb378c8ef146be00");
  const std::string jefe = "Jefe";
  EXPECT_EQ(Platform_HashMachineId("what do ya want for nothing?", reinterpret_cast<const uint8_t*>(jefe.data()),
                                   jefe.size()),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

  const std::string first = Platform_GetMachineGuid();
  if (first == "NOT SUPPORTED") {
    // Only a machine without any identifier may answer this.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::ifstream file(path);
      std::string line;
      std::getline(file, line);
      // A path that does not exist leaves the line empty as well, so it passes.
      EXPECT_TRUE(line.empty()) << path;
    }
    return;
  }
  // SHA-1 gives 20 bytes, written as 40 hexadecimal digits.
  EXPECT_EQ(first.size(), 40u);
  const uint32_t savedId = g_ArchiveHeader.gameId;
  // The game id takes part in the hash, so two games on one machine see different identifiers and
  // cannot match their players by them.
  g_ArchiveHeader.gameId = savedId + 1;
  const std::string second = Platform_GetMachineGuid();
  g_ArchiveHeader.gameId = savedId;
  EXPECT_NE(first, second);
  std::ifstream in("/etc/machine-id");
  std::string raw;
  std::getline(in, raw);
  // Searching for empty text always succeeds at position 0, so the check makes sense only when the
  // machine has an identifier.
  if (!raw.empty()) {
    EXPECT_EQ(first.find(raw), std::string::npos);
  }
}

}  // namespace
