// pdata.ini through the running game: the 75 keys a save writes, a load over the values in memory,
// a first start, a file in the program folder, the keys it does not keep, and values out of range.
#include <cmath>
#include <string>
#include <vector>

#include "game/pdata_support.h"

namespace {

using gapi::Value;
using pdatatest::IniText;
using pdatatest::PdataTest;
using pdatatest::ReadIni;
using pdatatest::WriteText;

constexpr double kBlue = 120 + 190 * 256 + 255 * 65536;
constexpr double kPink = 255 + 160 * 256 + 220 * 65536;

class pdata_Options : public PdataTest {
 protected:
  IniText Saved() const { return ReadIni(SaveArea() / "pdata.ini"); }
  void Load() { h_.Call(script::scr_pdata_load); }
  void Save() { h_.Call(script::scr_pdata_save); }
  double At(const char* var, int32_t i) const { return h_.Var(var, i).Real(); }
  void ExpectDefaultPalette() const {
    EXPECT_EQ(At("pal", 0), 0);
    EXPECT_EQ(At("pal", 1), kBlue);
    EXPECT_EQ(At("pal", 2), kPink);
    EXPECT_EQ(At("pal", 3), 0xFFFFFF);
  }
};

TEST_F(pdata_Options, AFirstStartHasTheDefaultPaletteKeyboardModeAndNoFile) {
  ExpectDefaultPalette();
  for (int32_t p = 0; p <= 1; ++p) {
    EXPECT_EQ(At("inputmode", p), 0);
    EXPECT_EQ(At("kbind_up", p), 38);
    EXPECT_EQ(At("kbind_s", p), 13);
    EXPECT_EQ(At("pbind_l3", p), 32779);
    EXPECT_EQ(At("pbind_dedR", p), 0.25);
  }
  EXPECT_EQ(h_.Var("kbind_mouse").Real(), 0);
  EXPECT_EQ(h_.Var("volume_bgm").Real(), 1);
  EXPECT_EQ(h_.Var("hitfreeze_on").Real(), 1);
  EXPECT_STREQ(h_.Var("pdata_file").Text(), "FILEA");
  EXPECT_FALSE(pdatatest::fs::exists(SaveArea() / "pdata.ini"));
}

TEST_F(pdata_Options, ASaveWritesAll75KeysAsSixDecimalsAndALoadRestoresThem) {
  SetAt(g.kbind_a, 1, 65);
  SetAt(g.pbind_dedL, 0, 0.5);
  SetAt(g.inputmode, 1, 2);
  SetAt(g.pal, 2, 255);
  h_.SetVar("kbind_mouse", 1);
  // A volume reached by three steps of 0.1 comes back as 0.3 exactly.
  h_.SetVar("volume_bgm", 0.1 + 0.1 + 0.1);
  h_.SetVar("music_speed", 2);
  Save();

  const IniText ini = Saved();
  EXPECT_EQ(ini.Names(), (std::vector<std::string>{"COLOR", "INPUT0", "INPUT1", "KBIND", "KBIND0", "KBIND1", "OPTIONS",
                                                   "PBIND0", "PBIND1"}));
  EXPECT_EQ(ini.KeyCount(), 75u);
  ASSERT_NE(ini.Section("KBIND0"), nullptr);
  ASSERT_NE(ini.Section("PBIND0"), nullptr);
  EXPECT_EQ(ini.Keys("KBIND1"), (std::vector<std::string>{"A", "B", "C", "D", "DN", "L", "L2", "L3", "LF", "R", "R2",
                                                           "R3", "RT", "START", "UP"}));
  EXPECT_EQ(ini.Keys("PBIND0").size(), 17u);
  EXPECT_EQ(ini.Keys("OPTIONS"), (std::vector<std::string>{"BGM SPEED", "BGM VOL", "HIT FREEZE", "SFX VOL"}));
  EXPECT_EQ(ini.At("KBIND0", "UP"), "38.000000");
  EXPECT_EQ(ini.At("KBIND1", "A"), "65.000000");
  EXPECT_EQ(ini.At("PBIND0", "DEADZONE L"), "0.500000");
  EXPECT_EQ(ini.At("PBIND1", "START"), "32778.000000");
  EXPECT_EQ(ini.At("INPUT1", "MODE"), "2.000000");
  EXPECT_EQ(ini.At("KBIND", "MOUSE"), "1.000000");
  EXPECT_EQ(ini.At("OPTIONS", "BGM VOL"), "0.300000");
  EXPECT_EQ(ini.At("COLOR", "C"), "255.000000");
  EXPECT_EQ(ini.At("COLOR", "B"), "16760440.000000");
  // SELECT and the joystick are not kept.
  EXPECT_EQ(ini.At("KBIND0", "SEL"), "<missing>");

  SetAt(g.kbind_a, 1, 90);
  SetAt(g.pbind_dedL, 0, 0.25);
  SetAt(g.inputmode, 1, 0);
  SetAt(g.pal, 2, 7);
  h_.SetVar("kbind_mouse", 0);
  h_.SetVar("volume_bgm", 1);
  h_.SetVar("music_speed", 1);
  Load();
  EXPECT_EQ(At("kbind_a", 1), 65);
  EXPECT_EQ(At("pbind_dedL", 0), 0.5);
  EXPECT_EQ(At("inputmode", 1), 2);
  EXPECT_EQ(At("pal", 2), 255);
  EXPECT_EQ(h_.Var("kbind_mouse").Real(), 1);
  EXPECT_EQ(h_.Var("volume_bgm").Real(), 0.3);
  EXPECT_EQ(h_.Var("music_speed").Real(), 2);
}

TEST_F(pdata_Options, AFileWithOnlyColourAKeepsEveryOtherDefault) {
  // Read from the program folder when the save area has none; the save area's copy wins.
  WriteText(Program() / "pdata.ini", "[COLOR]\nA=\"255.000000\"\n");
  ASSERT_TRUE(h_.Restart()) << h_.Error();
  EXPECT_EQ(At("pal", 0), 255);
  EXPECT_EQ(At("pal", 1), kBlue);
  EXPECT_EQ(At("pal", 3), 0xFFFFFF);
  EXPECT_EQ(At("kbind_up", 0), 38);
  EXPECT_EQ(At("pbind_a", 1), 32769);

  WriteText(SaveArea() / "pdata.ini", "[COLOR]\nA=\"65280.000000\"\n");
  ASSERT_TRUE(h_.Restart()) << h_.Error();
  EXPECT_EQ(At("pal", 0), 65280);
  // A save goes to the save area only.
  Save();
  EXPECT_EQ(Saved().KeyCount(), 75u);
  EXPECT_EQ(ReadIni(Program() / "pdata.ini").KeyCount(), 1u);
}

TEST_F(pdata_Options, AfterARestartSelectAndTheJoystickAreBackAtTheirDefaults) {
  SetAt(g.kbind_up, 0, 87);
  SetAt(g.pbind_b, 1, 32771);
  SetAt(g.kbind_sel, 0, 81);
  SetAt(g.pbind_sel, 1, 32769);
  SetAt(g.jbind_a, 0, 5);
  SetAt(g.jbind_sel, 1, 3);
  SetAt(g.pal, 3, 0x00FF00);
  Save();
  ASSERT_TRUE(h_.Restart()) << h_.Error();
  EXPECT_EQ(At("kbind_up", 0), 87);
  EXPECT_EQ(At("pbind_b", 1), 32771);
  EXPECT_EQ(At("pal", 3), 0x00FF00);
  EXPECT_EQ(At("kbind_sel", 0), 17);
  EXPECT_EQ(At("pbind_sel", 1), 32777);
  EXPECT_EQ(At("jbind_a", 0), 0);
  EXPECT_EQ(At("jbind_sel", 1), 10);
}

// A value the game cannot use loads as the key's default: the value in memory for bindings and
// options, the keyboard for a mode, the default palette for a colour.
TEST_F(pdata_Options, ValuesOutOfRangeLoadAsTheKeysDefault) {
  struct Case {
    const char* section;
    const char* key;
    const char* text;
    const char* var;
    int32_t index;  // -1: not an array
    double expected;
  };
  const Case cases[] = {
      {"INPUT0", "MODE", "7.000000", "inputmode", 0, 0},
      {"INPUT1", "MODE", "1.500000", "inputmode", 1, 0},
      {"INPUT1", "MODE", "1.000000", "inputmode", 1, 1},
      {"OPTIONS", "BGM VOL", "3.000000", "volume_bgm", -1, 1},
      {"OPTIONS", "SFX VOL", "-0.100000", "volume_sfx", -1, 1},
      {"OPTIONS", "SFX VOL", "0.400000", "volume_sfx", -1, 0.4},
      {"OPTIONS", "HIT FREEZE", "0.000000", "hitfreeze_on", -1, 0},
      {"COLOR", "A", "-5.000000", "pal", 0, 0},
      {"COLOR", "B", "16777216.000000", "pal", 1, kBlue},
      {"COLOR", "C", "12.500000", "pal", 2, kPink},
      {"COLOR", "D", "nan", "pal", 3, 0xFFFFFF},
      {"KBIND0", "UP", "300.000000", "kbind_up", 0, 38},
      {"KBIND0", "DN", "40.500000", "kbind_dn", 0, 40},
      {"KBIND1", "A", "81.000000", "kbind_a", 1, 81},
      // The "no key" and "any key" codes and a text (read as 0) are no key a player can press.
      {"KBIND0", "UP", "0.000000", "kbind_up", 0, 38},
      {"KBIND1", "DN", "1.000000", "kbind_dn", 1, 40},
      {"KBIND0", "A", "abc", "kbind_a", 0, 90},
      {"KBIND1", "START", "2.000000", "kbind_s", 1, 2},
      {"PBIND0", "A", "5.000000", "pbind_a", 0, 32769},
      {"PBIND1", "UP", "32785.000000", "pbind_up", 1, 32781},
      {"PBIND0", "DEADZONE L", "-0.250000", "pbind_dedL", 0, 0.25},
      {"PBIND1", "DEADZONE R", "1.000000", "pbind_dedR", 1, 1},
      {"KBIND", "MOUSE", "2.000000", "kbind_mouse", -1, 0},
  };
  for (const Case& c : cases) {
    WriteText(SaveArea() / "pdata.ini", std::string("[") + c.section + "]\n" + c.key + "=\"" + c.text + "\"\n");
    Load();
    const double got = c.index < 0 ? h_.Var(c.var).Real() : At(c.var, c.index);
    EXPECT_EQ(got, c.expected) << c.section << " " << c.key << " = " << c.text;
    // Each case starts from the defaults again.
    WriteText(SaveArea() / "pdata.ini", "");
    h_.SetVar("volume_bgm", 1);
    h_.SetVar("volume_sfx", 1);
    h_.SetVar("hitfreeze_on", 1);
    h_.SetVar("kbind_mouse", 0);
    Load();
  }

  // Keys are found by their exact names: "up" is not "UP", "KBIND0.00" is not "KBIND0".
  WriteText(SaveArea() / "pdata.ini", "[KBIND0]\nup=\"65.000000\"\n[KBIND0.00]\nDN=\"65.000000\"\n");
  Load();
  EXPECT_EQ(At("kbind_up", 0), 38);
  EXPECT_EQ(At("kbind_dn", 0), 40);
}

// Bindings of "no key" (0, true while nothing is held), "any key" (1) and a text would move the
// title's cursor by themselves until it chose EXIT; they load as the defaults and the title waits.
TEST_F(pdata_Options, BindingsThatAreNoRealKeyLeaveTheTitleStandingStill) {
  WriteText(SaveArea() / "pdata.ini",
            "[KBIND0]\nDN=\"0.000000\"\nUP=\"1.000000\"\nA=\"abc\"\nRT=\"0.000000\"\n"
            "[KBIND1]\nDN=\"1.000000\"\nA=\"0.000000\"\n");
  ASSERT_TRUE(h_.Restart()) << h_.Error();
  EXPECT_EQ(At("kbind_dn", 0), 40);
  EXPECT_EQ(At("kbind_up", 0), 38);
  EXPECT_EQ(At("kbind_a", 0), 90);
  EXPECT_EQ(At("kbind_rt", 0), 39);
  EXPECT_EQ(At("kbind_dn", 1), 40);
  EXPECT_EQ(At("kbind_a", 1), 90);
  for (int32_t i = 0; i < 120 && !h_.GameEnded(); ++i) {
    h_.Step();
    ASSERT_EQ(h_.Var("menu_choice").Real(), 0) << "step " << i;
  }
  EXPECT_FALSE(h_.GameEnded());
  EXPECT_EQ(h_.Var("phase").Real(), 0);
}

// What a player meets: a colour changed in the palette editor is there at the next start.
TEST_F(pdata_Options, AColourEditedInThePaletteEditorSurvivesARestart) {
  constexpr int32_t kTwo = 50, kZ = 90, kDown = 40;
  h_.Step();
  h_.Press(kTwo);
  h_.Step();
  ASSERT_TRUE(h_.Var("palediting").True());
  h_.Step();
  h_.Press(kDown);
  h_.Step();
  for (int32_t i = 0; i < 3; ++i) {
    h_.Press(kZ);
    h_.Step();
  }
  const double edited = At("pal", 1);
  ASSERT_NE(edited, kBlue);
  h_.Press(kTwo);
  h_.Step();
  ASSERT_FALSE(h_.Var("palediting").True());
  ASSERT_TRUE(h_.Restart()) << h_.Error();
  EXPECT_EQ(At("pal", 1), edited);
  EXPECT_EQ(At("pal", 0), 0);
}

}  // namespace
