/*
 * Checks the INI reader and writer on texts in memory, then the ini_* builtins on files in a
 * temporary home. Sections and keys are lists that grow at the head, so a parsed text is written
 * back in reverse order and lookups meet the latest of equal names first. The builtins share one
 * open INI, IniOpenFile: opening loads it, changes stay in memory, and a close, a flush command or
 * opening another INI writes them to the save area. The texts that a write or a close returns are
 * released by the caller through MemoryManager.
 */
#include "data/ini_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "data/file_test_support.h"
#include "data/ini_builtins.h"
#include "runtime/memory_manager.h"

using namespace dst;
using filetest::ReadFile;
using filetest::WriteFile;
namespace fs = std::filesystem;

namespace {

// The written text of an INI, without touching any file.
std::string Written(IniFile* ini) {
  char* text = IniFile_Write(ini);
  std::string s = text;
  MemoryManager::Release(text);
  return s;
}

// The caller owns the result and must end it with IniFile_Destroy.
IniFile* FromText(const std::string& text) {
  auto* ini = new IniFile();
  IniFile_OpenFromText(ini, text.c_str());
  return ini;
}

std::string Reparsed(const std::string& text) {
  IniFile* ini = FromText(text);
  std::string out = Written(ini);
  IniFile_Destroy(ini);
  return out;
}

TEST(IniParse, LenientReadingAndTheWrittenForm) {
  struct Case {
    const char* what;
    const char* text;
    const char* written;
  };
  // The expected texts have \r\n line ends, double-quoted values and the entry read last at the
  // front: x then y in [a] comes back as y then x. Sections of one name stay apart instead of
  // being merged. Inside quotes a doubled quote stands for one, so 'a"b' is written as "a""b", and
  // a quote followed by r or n does not end the value.
  const Case kCases[] = {
      {"comment after a value, quoted value with a semicolon",
       "[a]\r\nx = 1 ; note\r\ny = \"ab;c\"\r\n", "[a]\r\ny=\"ab;c\"\r\nx=\"1\"\r\n"},
      {"a line ending after = drops the key", "[s]\na=\n[t]\nb=2\n", "[t]\r\nb=\"2\"\r\n[s]\r\n"},
      {"the value on the next line is not taken", "[s]\na=\n5\n", "[s]\r\n"},
      {"a comment right after = drops the key", "[s]\na= ; none\nb=1\n", "[s]\r\nb=\"1\"\r\n"},
      {"keys before the first section", "x=1\ny=2\n[s]\nz=3", "[s]\r\nz=\"3\"\r\n"},
      {"two sections of one name", "[a]\nx=1\n[a]\nx=2\n", "[a]\r\nx=\"2\"\r\n[a]\r\nx=\"1\"\r\n"},
      {"byte order mark", "\xEF\xBB\xBF[b]\nk=v", "[b]\r\nk=\"v\"\r\n"},
      {"comments of both kinds", "# c\n[s] ; trailing\n; c2\nk = v # c3\n", "[s]\r\nk=\"v\"\r\n"},
      {"single quotes", "[s]\nk='a\"b' rest\n", "[s]\r\nk=\"a\"\"b\"\r\n"},
      {"unquoted value trimmed", "[s]\nk =  a b \t\n", "[s]\r\nk=\"a b\"\r\n"},
      {"key name trimmed", "[s]\nkey \t= v\n", "[s]\r\nkey=\"v\"\r\n"},
      {"an open [ ends the parse", "[s]\nk=1\n[broken\nj=2\n", "[s]\r\nk=\"1\"\r\n"},
      {"no section at all", "k=1\n", ""},
      {"empty text", "", ""},
      {"section name as written", "[ my sec ]\nk=1", "[ my sec ]\r\nk=\"1\"\r\n"},
      {"unclosed quote ends at the line end", "[s]\nk=\"abc\nj=1", "[s]\r\nj=\"1\"\r\nk=\"abc\"\r\n"},
      {"lone CR lines", "[s]\rk=1\rj=2", "[s]\r\nj=\"2\"\r\nk=\"1\"\r\n"},
      {"empty value at the end", "[s]\nk=", "[s]\r\nk=\"\"\r\n"},
      {"quote escapes", "[s]\nk=\"say \"\"hi\"\"\"r\"nend\" ; c\n",
       "[s]\r\nk=\"say \"\"hi\"\"\"r\"nend\"\r\n"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Reparsed(c.text), c.written) << c.what;
}

// The lists after parsing are a (z=5, x=4), b (y=3), a (x=2, x=1), head first, so a/x gives 4. A
// deletion takes one entry, not all of that name: removing the front a uncovers 2, and removing
// its x then uncovers 1.
TEST(IniParse, LookupsSeeTheFirstInListOrder) {
  IniFile* ini = FromText("[a]\nx=1\nx=2\n[b]\ny=3\n[a]\nx=4\nz=5\n");
  EXPECT_STREQ(ini->GetString("a", "x", "none"), "4");
  EXPECT_STREQ(ini->GetString("a", "z", "none"), "5");
  EXPECT_STREQ(ini->GetString("b", "y", "none"), "3");
  EXPECT_STREQ(ini->GetString("b", "x", "none"), "none");
  EXPECT_STREQ(ini->GetString("A", "x", "none"), "none");  // names are case-sensitive
  EXPECT_EQ(ini->GetInt("b", "y", -1), 3);
  EXPECT_EQ(ini->GetInt("b", "q", -1), -1);
  // Deleting the later [a] uncovers the earlier one with its last x.
  EXPECT_TRUE(IniFile_DeleteSection(ini, "a"));
  EXPECT_STREQ(ini->GetString("a", "x", "none"), "2");
  EXPECT_TRUE(IniFile_DeleteKey(ini, "a", "x"));
  EXPECT_STREQ(ini->GetString("a", "x", "none"), "1");
  EXPECT_FALSE(IniFile_DeleteKey(ini, "a", "nothing"));
  EXPECT_FALSE(IniFile_DeleteSection(ini, "nothing"));
  IniFile_Destroy(ini);
}

// The lists as the text describes them, walked naively: the reference for lookups and writing.
struct ModelIni {
  struct Key {
    std::string name, value;
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;  // head first
  };
  std::vector<Section> sections;  // head first

  // Copies the lists in their present order, so it has to run before the first change for both
  // sides to start out equal.
  explicit ModelIni(const IniFile* ini) {
    for (const IniSection* s = ini->firstSection; s != nullptr; s = s->next) {
      Section m{s->name, {}};
      for (const IniKey* k = s->firstKey; k != nullptr; k = k->next) m.keys.push_back({k->name, k->value});
      sections.push_back(m);
    }
  }
  Section* FindSection(const std::string& name) {
    for (Section& s : sections) {
      if (s.name == name) return &s;
    }
    return nullptr;
  }
  // Looks only in the first section of that name. A key held just by a later section of the same
  // name counts as missing.
  const Key* FindKey(const std::string& section, const std::string& key) {
    Section* s = FindSection(section);
    if (s == nullptr) return nullptr;
    for (const Key& k : s->keys) {
      if (k.name == key) return &k;
    }
    return nullptr;
  }
  // A new section or key goes to the head, while a key that exists keeps its place and only
  // changes its value. With repeated keys just the first is changed; the others stay hidden behind
  // it.
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = FindSection(section);
    if (s == nullptr) {
      sections.insert(sections.begin(), Section{section, {}});
      s = &sections.front();
    }
    for (Key& k : s->keys) {
      if (k.name == key) {
        k.value = value;
        return;
      }
    }
    s->keys.insert(s->keys.begin(), Key{key, value});
  }
  // Removes the first match only, so an older key of the same name becomes visible. Returning at
  // once also matters because erase invalidates the iterator.
  void DeleteKey(const std::string& section, const std::string& key) {
    Section* s = FindSection(section);
    if (s == nullptr) return;
    for (auto it = s->keys.begin(); it != s->keys.end(); ++it) {
      if (it->name == key) {
        s->keys.erase(it);
        return;
      }
    }
  }
  void DeleteSection(const std::string& section) {
    for (auto it = sections.begin(); it != sections.end(); ++it) {
      if (it->name == section) {
        sections.erase(it);
        return;
      }
    }
  }
};

TEST(IniParse, ChangesAndLookupsAgreeWithAPlainListWalk) {
  // The fixed seed makes each run take the same steps, so the step number in a failure message is
  // enough to find it again.
  std::mt19937 rng(7);
  const char* kSections[] = {"a", "b", "c", "d", "e"};
  const char* kKeys[] = {"k0", "k1", "k2", "k3", "k4", "k5"};
  // Repeated names in the start text, so "first of its name" matters from the beginning.
  IniFile* ini = FromText("[a]\nk0=1\nk0=2\n[b]\nk1=x\n[a]\nk0=3\nk2=y\n[c]\n");
  ModelIni model(ini);
  for (int step = 0; step < 4000; ++step) {
    const std::string s = kSections[rng() % 5];
    const std::string k = kKeys[rng() % 6];
    // Of ten outcomes, 0 to 5 set a value, 6 to 8 delete a key and 9 deletes a section, so the
    // lists fill up between the rarer section deletions.
    const int op = static_cast<int>(rng() % 10);
    if (op < 6) {
      // The step number makes each value unique, so a lookup that returns an outdated entry cannot
      // match by chance.
      const std::string v = "v" + std::to_string(step);
      IniFile_SetValue(ini, s.c_str(), k.c_str(), v.c_str());
      model.Set(s, k, v);
    } else if (op < 9) {
      IniFile_DeleteKey(ini, s.c_str(), k.c_str());
      model.DeleteKey(s, k);
    } else {
      IniFile_DeleteSection(ini, s.c_str());
      model.DeleteSection(s);
    }
    // All 5 x 6 = 30 pairs are compared after each step, not just the changed one, so a lookup
    // gone stale shows at the step that caused it.
    for (const char* qs : kSections) {
      ASSERT_EQ(ini->FindSection(qs) != nullptr, model.FindSection(qs) != nullptr) << "step " << step;
      for (const char* qk : kKeys) {
        const IniKey* got = ini->FindKey(qs, qk);
        const ModelIni::Key* want = model.FindKey(qs, qk);
        ASSERT_EQ(got != nullptr, want != nullptr) << "step " << step << " " << qs << "/" << qk;
        if (got != nullptr) {
          ASSERT_EQ(got->value, want->value) << "step " << step;
        }
      }
    }
  }
  // The values here are letters and digits only, so the expected text can be built without
  // escaping quotes.
  std::string expected;
  for (const auto& s : model.sections) {
    expected += "[" + s.name + "]\r\n";
    for (const auto& k : s.keys) expected += k.name + "=\"" + k.value + "\"\r\n";
  }
  EXPECT_EQ(Written(ini), expected);
  EXPECT_EQ(IniFile_TextSize(ini), static_cast<int64_t>(expected.size()));
  IniFile_Destroy(ini);
}

TEST(IniParse, RoundTripsAreByteForByte) {
  std::mt19937 rng(11);
  // Holds what the format itself uses: quotes, brackets, comment signs, = and line ends. Bytes are
  // picked one by one, so the last two, a single UTF-8 character together, also turn up alone.
  const std::string kAlphabet = "ab ;#=[]'\"\r\n\t\\x\xc3\xa9";
  IniFile* ini = new IniFile();
  std::vector<std::pair<std::string, std::string>> values;
  for (int s = 0; s < 20; ++s) {
    for (int k = 0; k < 12; ++k) {
      std::string v;
      const int n = static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) v += kAlphabet[rng() % kAlphabet.size()];
      const std::string section = "room" + std::to_string(s);
      const std::string key = "t" + std::to_string(k);
      IniFile_SetValue(ini, section.c_str(), key.c_str(), v.c_str());
      values.emplace_back(section + "/" + key, v);
    }
  }
  const std::string first = Written(ini);
  IniFile_Destroy(ini);

  // Every value reads back as it was set, whatever quotes and line ends it holds.
  IniFile* back = FromText(first);
  for (const auto& [path, v] : values) {
    const std::string section = path.substr(0, path.find('/'));
    const std::string key = path.substr(path.find('/') + 1);
    const IniKey* k = back->FindKey(section.c_str(), key.c_str());
    ASSERT_NE(k, nullptr) << path;
    EXPECT_EQ(k->value, v) << path;
  }
  // Setting values put room19 at the head, so first begins with it; reading turns the order around
  // and room0 leads. A second reading turns it back, which is why the last check expects the exact
  // bytes of first.
  const std::string reversed = Written(back);
  IniFile_Destroy(back);
  EXPECT_NE(reversed, first);
  EXPECT_EQ(reversed.substr(0, 8), "[room0]\r");  // sections come back in reverse order
  EXPECT_EQ(Reparsed(reversed), first);
}

TEST(IniParse, RealsReadWithoutTheLocale) {
  struct Case {
    const char* text;
    double value;
  };
  // Leading spaces are skipped and reading stops at the first character that does not fit, so
  // "+3.25x" gives 3.25. Hexadecimal is taken too (0x1A is 16 + 10 = 26). Too large a number
  // becomes infinity, too small a one 0, and text without a number 0.
  const Case kCases[] = {{"1.5", 1.5},   {"  -2", -2},      {"+3.25x", 3.25}, {"abc", 0},       {"", 0},
                         {"0x1A", 26},   {"0x", 0},         {"1e3", 1000},    {"1e400", HUGE_VAL},
                         {"-1e400", -HUGE_VAL}, {"1e-400", 0}, {"0.100000", 0.1}, {".5", 0.5}};
  for (const Case& c : kCases) EXPECT_EQ(Ini_TextToReal(c.text), c.value) << c.text;
}

class IniBuiltinsTest : public filetest::FileTest {
 protected:
  static void SetUpTestSuite() {
    FileTest::SetUpTestSuite();
    int32_t index = -1;
    // Asks for a known builtin first, so that the functions are not registered a second time when
    // they are already there.
    if (!BuiltinFunction_FindId("ini_open", &index)) Ini_RegisterFunctions();
  }
  void TearDown() override {
    // Closes whatever a test left open while its home still exists; otherwise the open INI would
    // carry over into the next test.
    MemoryManager::Release(Ini_Close());
    FileTest::TearDown();
  }
  // The default is an RValue because scripts may pass a number, which comes back formatted as
  // text.
  std::string ReadString(const char* section, const char* key, RValue def) {
    return Call("ini_read_string", {S(section), S(key), def}).Text();
  }
};

TEST_F(IniBuiltinsTest, WritesReachTheSaveAreaOnClose) {
  Call("ini_open", {S("opts.ini")});
  EXPECT_EQ(Call("ini_section_exists", {S("sound")}).Real(), 0);
  // The two writers format numbers differently: ini_write_string stores 0.5 as 0.50 and 3 as 3,
  // while ini_write_real always uses six decimals, so 2 becomes 2.000000.
  Call("ini_write_string", {S("sound"), S("music"), S("on")});
  Call("ini_write_string", {S("sound"), S("half"), N(0.5)});
  Call("ini_write_string", {S("sound"), S("three"), N(3)});
  Call("ini_write_real", {S("sound"), S("volume"), N(0.1)});
  Call("ini_write_real", {S("sound"), S("two"), N(2)});
  Call("ini_write_real", {S("sound"), S("huge"), N(1e300)});
  EXPECT_FALSE(fs::exists(save / "opts.ini"));  // nothing reaches the disk before the close
  EXPECT_EQ(ReadString("sound", "half", N(0)), "0.50");
  EXPECT_EQ(ReadString("sound", "three", N(0)), "3");
  EXPECT_EQ(ReadString("sound", "volume", N(0)), "0.100000");
  EXPECT_EQ(ReadString("sound", "two", N(0)), "2.000000");
  // 1e300 printed with %f takes 301 digits, a point and 6 decimals, 308 characters in all, so 400
  // leaves room for the terminator.
  char huge[400];
  snprintf(huge, sizeof huge, "%f", 1e300);
  EXPECT_EQ(ReadString("sound", "huge", N(0)), huge);
  EXPECT_EQ(Call("ini_read_real", {S("sound"), S("volume"), N(9)}).Real(), 0.1);
  EXPECT_EQ(Call("ini_read_real", {S("sound"), S("huge"), N(9)}).Real(), 1e300);
  // The key exists but its text is no number, so the result is 0; the default 9 is for missing
  // keys.
  EXPECT_EQ(Call("ini_read_real", {S("sound"), S("music"), N(9)}).Real(), 0);

  const std::string text = Call("ini_close").Text();
  EXPECT_EQ(ReadFile(save / "opts.ini"), text);
  EXPECT_EQ(text.substr(0, 9), "[sound]\r\n");
  // Only the file itself is left: the temporary file was renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 1);

  Call("ini_open", {S("opts.ini")});
  EXPECT_EQ(ReadString("sound", "music", S("off")), "on");
  EXPECT_EQ(Call("ini_key_exists", {S("sound"), S("music")}).Real(), 1);
  Call("ini_key_delete", {S("sound"), S("music")});
  EXPECT_EQ(Call("ini_key_exists", {S("sound"), S("music")}).Real(), 0);
  Call("ini_section_delete", {S("sound")});
  EXPECT_EQ(Call("ini_section_exists", {S("sound")}).Real(), 0);
  // Deleting the only section still counts as a change: the file is overwritten with nothing
  // instead of keeping its old text.
  EXPECT_EQ(Call("ini_close").Text(), "");
  EXPECT_EQ(ReadFile(save / "opts.ini"), "");
}

TEST_F(IniBuiltinsTest, DefaultsOfMissingKeys) {
  Call("ini_open_from_string", {S("[a]\nk=v\n")});
  EXPECT_EQ(ReadString("a", "k", S("d")), "v");
  EXPECT_EQ(ReadString("a", "x", N(3)), "3");
  EXPECT_EQ(ReadString("a", "x", N(2.5)), "2.50");
  EXPECT_EQ(ReadString("a", "x", S("text")), "text");
  EXPECT_EQ(Call("ini_read_real", {S("a"), S("x"), N(7.25)}).Real(), 7.25);
  // An INI opened from a text is never written.
  Call("ini_write_string", {S("a"), S("k"), S("w")});
  EXPECT_EQ(Call("ini_close").Text(), "[a]\r\nk=\"w\"\r\n");
  // The save folder may never have been made, so a missing folder passes as well as an empty one.
  EXPECT_TRUE(!fs::exists(save) || fs::is_empty(save));
}

TEST_F(IniBuiltinsTest, NothingOpen) {
  EXPECT_EQ(Call("ini_close").Text(), "");
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"ini_read_string", {S("a"), S("b"), S("c")}, "Trying to read from undefined INI file"});
  cases.push_back({"ini_key_exists", {S("a"), S("b")}, "Trying to read from undefined INI file"});
  cases.push_back({"ini_section_exists", {S("a")}, "Trying to read from undefined INI file"});
  cases.push_back({"ini_write_string", {S("a"), S("b"), S("c")}, "Trying to change undefined INI file"});
  cases.push_back({"ini_write_real", {S("a"), S("b"), N(1)}, "Trying to change undefined INI file"});
  cases.push_back({"ini_key_delete", {S("a"), S("b")}, "Trying to change undefined INI file"});
  cases.push_back({"ini_section_delete", {S("a")}, "Trying to change undefined INI file"});
  for (Case& c : cases) {
    Result r = Call(c.name, std::move(c.args));
    EXPECT_TRUE(r.IsUndefined()) << c.name;
    EXPECT_NE(TakeError().find(c.message), std::string::npos) << c.name;
  }
  // Unlike the other builtins, which give undefined, ini_read_real returns its default even though
  // the error is reported.
  EXPECT_EQ(Call("ini_read_real", {S("a"), S("b"), N(4.5)}).Real(), 4.5);
  EXPECT_NE(TakeError().find("Trying to read from undefined INI file"), std::string::npos);
  EXPECT_EQ(Ini_ReadReal("a", "b", 6), 6);
  EXPECT_NE(TakeError().find("Trying to read from undefined INI file"), std::string::npos);
}

TEST_F(IniBuiltinsTest, FlushCommandWritesAtOnce) {
  Call("ini_open", {S("f.ini")});
  Call("ini_write_string", {S("s"), S("k"), S("v")});
  // Another key in the command section neither writes the file nor ends up in it, as the text read
  // below shows.
  Call("ini_write_string", {S("SYSTEM_COMMAND"), S("OTHER"), S("NOW")});
  EXPECT_FALSE(fs::exists(save / "f.ini"));
  Call("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
  EXPECT_EQ(ReadFile(save / "f.ini"), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(Call("ini_section_exists", {S("SYSTEM_COMMAND")}).Real(), 0);
}

TEST_F(IniBuiltinsTest, BundleFilesAreReadAndChangesSavedInTheSaveArea) {
  WriteFile(program / "world.ini", "[r0]\nt=1\n");
  Call("ini_open", {S("world.ini")});
  EXPECT_EQ(ReadString("r0", "t", S("")), "1");
  MemoryManager::Release(Ini_Close());
  EXPECT_FALSE(fs::exists(save / "world.ini"));  // unchanged: not written

  Ini_Open("world.ini");
  Ini_WriteReal("r0", "t", 2);
  // Opening another INI writes the open one back.
  Ini_Open("other.ini");
  // The change went to a new copy in the save area, and the program folder's file keeps its bytes.
  EXPECT_EQ(ReadFile(save / "world.ini"), "[r0]\r\nt=\"2.000000\"\r\n");
  EXPECT_EQ(ReadFile(program / "world.ini"), "[r0]\nt=1\n");
  // The save-area copy is read before the bundle one.
  Ini_Open("world.ini");
  EXPECT_EQ(Ini_ReadReal("r0", "t", 0), 2);
}

TEST_F(IniBuiltinsTest, GameEndWritesTheOpenIni) {
  Ini_Open("progress.ini");
  Ini_WriteReal("save", "room", 12);
  EXPECT_TRUE(Ini_CloseAll());
  EXPECT_EQ(IniOpenFile, nullptr);
  EXPECT_EQ(ReadFile(save / "progress.ini"), "[save]\r\nroom=\"12.000000\"\r\n");
  EXPECT_TRUE(Ini_CloseAll());  // nothing open: nothing to do
}

// Files grow no larger than the limit while it is set; writes beyond it fail part way (EFBIG).
class FileSizeLimit {
 public:
  // Only the soft limit is lowered, so the old one can be set again without privileges. SIGXFSZ is
  // ignored before that, because its default action ends the process instead of letting the write
  // fail. The limit holds for the whole process, so keep the object's scope small.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old signal handling returns, so no write can meet both the
    // small limit and the default action.
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldSignal);
  }

 private:
  rlimit m_old{};
  void (*m_oldSignal)(int) = nullptr;
};

TEST_F(IniBuiltinsTest, AFailedSaveKeepsTheOldFileAndIsReported) {
  const std::string old = "[keep]\r\nme=\"1\"\r\n";
  WriteFile(save / "world.ini", old);
  Ini_Open("world.ini");
  const std::string big(200000, 'x');
  IniFile_SetValue(IniOpenFile, "room", "tiles", big.c_str());
  bool written = true;
  std::string out;
  {
    // The value of 200000 bytes is far beyond 4096, so the write must fail. The block ends the
    // limit before the checks and the later close.
    FileSizeLimit limit(4096);
    out = CaptureOutput([&] { MemoryManager::Release(IniFile_Write(IniOpenFile, &written)); });
  }
  EXPECT_FALSE(written);
  EXPECT_NE(out.find("could not write INI file 'world.ini'"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(save / "world.ini"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 1);  // no temporary left
  // Still marked as changed: the next close writes it.
  EXPECT_NE(IniOpenFile->changed, 0);
  EXPECT_TRUE(Ini_CloseAll());
  // The 18 further bytes are the new section's frame: 8 for [room] and its line end, 7 for tiles="
  // and 3 for the closing quote and line end.
  EXPECT_EQ(ReadFile(save / "world.ini").size(), 200000 + old.size() + 18);
}

}  // namespace
