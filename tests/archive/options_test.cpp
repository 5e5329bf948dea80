// The options chunk (both layouts, its flags and constants) and the language table.
#include <gtest/gtest.h>

#include <string>

#include "archive_support.h"
#include "archive/languages.h"
#include "archive/options.h"
#include "runtime/constants.h"
#include "runtime/error.h"
#include "runtime/value.h"

using archfix::Build;
using archfix::Header;
using archfix::Load;

namespace {

// The hook is a plain function pointer and cannot capture the fixture, so the colour it receives
// is kept in a global.
uint32_t g_windowColour = 0;
void RecordWindowColour(uint32_t colour) { g_windowColour = colour; }

// image_ is a member so that the loaded bytes remain in place while a test examines the state
// filled from them.
class OptionsTest : public testing::Test {
 protected:
  // Runs after scope_ is constructed, so the hook is set on top of what the scope prepares.
  // Clearing the colour keeps an earlier test's value from satisfying an expectation.
  void SetUp() override {
    g_ArchiveHooks.windowSetColour = &RecordWindowColour;
    g_windowColour = 0;
  }
  // Loads an archive of a header (format 16) and the options.
  void LoadOptions(const lumarc::OptionsSpec& o, uint8_t format = 16) {
    // The format goes into the header chunk, written before the options, because the reading of
    // some options depends on it. A failed ASSERT leaves this helper but not the calling test.
    lumarc::ArchiveWriter w;
    w.Header(Header(format));
    w.Options(o);
    image_ = Build(w);
    const archfix::LoadResult r = Load(image_);
    ASSERT_TRUE(r.loaded);
    ASSERT_TRUE(archfix::Recorded().exits.empty()) << Archive_DamageText();
  }
  // Joins each pair as "name=value", so that one comparison covers names, values, order and count.
  std::vector<std::string> Constants() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < g_Options.constantCount; ++i) {
      out.push_back(std::string(g_Options.constants[i].name) + "=" + g_Options.constants[i].value);
    }
    return out;
  }
  archfix::LoaderScope scope_;
  std::vector<uint8_t> image_;
};

TEST_F(OptionsTest, TheGamesOwnOptionsChunk) {
  lumarc::OptionsSpec o;
  // Taking the kept bits 0xC47800 away leaves 0x80214: bits 2, 4 and 9 for the three options
  // expected on, and bit 19.
  o.flags = 0xCC7A14;  // bits 2, 4, 9, 11-14, 18, 19, 22 and 23
  o.scale = -1;
  o.windowColour = 0x123456;
  o.constants = {{"@@SleepMargin", "15"}, {"@@DrawColour", "4294967295"}};
  LoadOptions(o);
  EXPECT_TRUE(g_Options.newAudioSystem);
  EXPECT_TRUE(Options_NewAudioSystem());
  EXPECT_TRUE(g_Options.showCursor);
  EXPECT_TRUE(g_Options.altEnterFullscreen);
  EXPECT_FALSE(g_Options.fullscreen);
  EXPECT_FALSE(g_Options.changeDisplayMode);
  EXPECT_FALSE(g_Options.freezeWhenInactive);
  EXPECT_FALSE(g_Options.errorsAbort);
  EXPECT_FALSE(g_Options.collisionTree);
  EXPECT_EQ(g_Options.keptFlags, 0xC47800u);  // bits 11-14, 18, 22 and 23 (bit 19 is not read)
  EXPECT_EQ(g_Options.scale, -1);
  EXPECT_EQ(g_windowColour, 0x123456u);
  EXPECT_EQ(g_Options.sleepMargin, 15);
  EXPECT_TRUE(g_Options.hasDrawColour);
  // 4294967295 does not fit a signed 32-bit number, so the text has to be read as unsigned.
  // hasDrawColour tells separately that a colour was given.
  EXPECT_EQ(g_Options.drawColour, 0xFFFFFFFFu);
  EXPECT_TRUE(Constants().empty());  // both were settings
}

TEST_F(OptionsTest, EveryActingFlagOfTheNewerLayout) {
  lumarc::OptionsSpec o;
  // The flags are 64 bits wide; without the cast, shifting an int by 40 would be undefined.
  o.flags = 0x1 | 0x80 | 0x8000 | 0x200000 | 0x4000000 | 0x8000000 | (uint64_t{1} << 40);
  o.colourDepth = 2;
  o.resolution = 6;
  o.frequency = 5;
  LoadOptions(o);
  EXPECT_TRUE(g_Options.fullscreen);
  EXPECT_TRUE(g_Options.changeDisplayMode);
  EXPECT_TRUE(g_Options.freezeWhenInactive);
  EXPECT_TRUE(g_Options.errorsAbort);
  // The option is also passed on to the runtime's error state, not just stored in g_Options.
  EXPECT_EQ(g_ErrorState.everyErrorAborts, 1);
  EXPECT_TRUE(g_Options.collisionTree);
  EXPECT_TRUE(g_Options.boundingBoxOption);
  EXPECT_FALSE(g_Options.newAudioSystem);
  EXPECT_FALSE(g_Options.showCursor);
  EXPECT_FALSE(g_Options.altEnterFullscreen);
  EXPECT_EQ(g_Options.colourDepthCode, 2);
  EXPECT_EQ(g_Options.resolutionCode, 6);
  EXPECT_EQ(g_Options.frequencyCode, 5);
}

// The same flags are loaded twice, and the format in the header alone makes the difference between
// 0 and 0x800000.
TEST_F(OptionsTest, BitTwentyThreeIsKeptOnlyAboveFormatFour) {
  lumarc::OptionsSpec o;
  o.flags = 0x800000;
  LoadOptions(o, 4);
  EXPECT_EQ(g_Options.keptFlags, 0u);
  LoadOptions(o, 5);
  EXPECT_EQ(g_Options.keptFlags, 0x800000u);
}

// The settings stand between ordinary constants, so taking them out must close the gaps: five
// entries become three. The version constants are copied into fields and stay in the list as well.
TEST_F(OptionsTest, ConstantsKeepTheirOrderWithoutTheTwoSettings) {
  lumarc::OptionsSpec o;
  o.constants = {{"VersionMajor", "3"}, {"@@SleepMargin", "7"}, {"Level", "first"},
                 {"@@DrawColour", "0x00FF00"}, {"VersionMinor", "12"}};
  LoadOptions(o);
  EXPECT_EQ(Constants(), (std::vector<std::string>{"VersionMajor=3", "Level=first", "VersionMinor=12"}));
  EXPECT_EQ(g_Options.versionMajor, 3);
  EXPECT_EQ(g_Options.versionMinor, 12);
  EXPECT_EQ(g_Options.sleepMargin, 7);
  EXPECT_EQ(g_Options.drawColour, 0x00FF00u);
  // The builtin-constant preparation defines them from this list.
  ASSERT_TRUE(Code_Constant_Prepare());
  EXPECT_NE(Constant_Find("Level"), nullptr);
  EXPECT_EQ(Constant_Find("@@SleepMargin"), nullptr);
  // The definitions live in a global table, not in the fixture, so they are dropped here before
  // another test runs.
  Constant_FreeAll();
}

// The prefix picks the base: 0x or 0X for hexadecimal, a leading 0 for octal, so "010" is 8. An
// empty text gives 0.
TEST(OptionsParseTest, DrawColourTextsReadAsCNumbers) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"4294967295", 0xFFFFFFFFu}, {"0xFF8000", 0xFF8000u}, {"0X10", 16u}, {"010", 8u},
               {"255", 255u},               {"0", 0u},                {"", 0u}};
  for (const auto& c : cases) EXPECT_EQ(Options_ParseUnsigned(c.text), c.value) << c.text;
}

TEST_F(OptionsTest, ANewerLayoutOfAnotherVersionLeavesTheDefaults) {
  lumarc::OptionsSpec o;
  // With version 3 none of the fields set below is taken over: flag 0x1 would turn on full screen
  // and the scale would be 50 instead of 100.
  o.version = 3;
  o.flags = 0x1;
  o.scale = 50;
  o.constants = {{"A", "1"}};
  LoadOptions(o);
  EXPECT_FALSE(g_Options.fullscreen);
  EXPECT_EQ(g_Options.scale, 100);
  EXPECT_EQ(g_Options.windowColour, 0xFFFFFFu);
  EXPECT_TRUE(g_Options.showCursor);
  EXPECT_TRUE(g_Options.altEnterFullscreen);
  EXPECT_TRUE(g_Options.errorDialog);
  EXPECT_EQ(g_Options.keptFlag56, 255);
  // The default has bits 10 to 14, 16 and 18 set.
  EXPECT_EQ(g_Options.keptFlags, 0x57C00u);
  EXPECT_TRUE(Constants().empty());
}

TEST_F(OptionsTest, TheOlderLayoutReadsOneWordPerOption) {
  lumarc::OptionsSpec o;
  o.newLayout = false;
  // oldWords is indexed by word; the divisions keep the byte offsets readable, so 136 / 4 is word
  // 34.
  o.oldWords[0] = 1;       // full screen
  o.oldWords[8 / 4] = 1;   // new audio system
  o.oldWords[16 / 4] = 0;  // show cursor
  o.oldWords[20 / 4] = 75;
  o.oldWords[32 / 4] = 0x00AA00;
  o.oldWords[60 / 4] = 0;  // Alt+Enter
  o.oldWords[88 / 4] = 1;  // freeze
  o.oldWords[128 / 4] = 1; // every error aborts
  o.oldWords[136 / 4] = 99;
  o.constants = {{"Old", "yes"}};
  LoadOptions(o, 5);
  EXPECT_TRUE(g_Options.fullscreen);
  EXPECT_TRUE(g_Options.newAudioSystem);
  EXPECT_FALSE(g_Options.showCursor);
  EXPECT_EQ(g_Options.scale, 75);
  EXPECT_EQ(g_Options.windowColour, 0x00AA00u);
  EXPECT_FALSE(g_Options.altEnterFullscreen);
  EXPECT_TRUE(g_Options.freezeWhenInactive);
  EXPECT_TRUE(g_Options.errorsAbort);
  EXPECT_FALSE(g_Options.collisionTree);
  EXPECT_EQ(g_Options.keptLegacy[19], 99);
  EXPECT_EQ(Constants(), std::vector<std::string>{"Old=yes"});
  LoadOptions(o, 4);
  // The 99 from the load before is gone, so loading again starts from defaults rather than from
  // the previous options.
  EXPECT_EQ(g_Options.keptLegacy[19], 0);  // offset 136 is read above format 4 only
}

TEST_F(OptionsTest, InAWindowClearsTheFullScreenOption) {
  // Has to be set before the load, which is where flag 0x1 is overruled.
  g_ArchiveSettings.inAWindow = true;
  lumarc::OptionsSpec o;
  o.flags = 0x1;
  LoadOptions(o);
  EXPECT_FALSE(g_Options.fullscreen);
}

// The language table.
class LanguageTest : public testing::Test {
 protected:
  archfix::LoaderScope scope_;
};

TEST_F(LanguageTest, ReadsEveryLanguageRowInPlace) {
  lumarc::LanguageSpec l;
  l.entries = {"greeting", "farewell"};
  // The second German text is left out to show that a missing translation loads as a null pointer,
  // with no fall back to the English one.
  l.languages = {{"English", "en", {"Hello", "Goodbye"}}, {"Deutsch", "de", {"Hallo", std::nullopt}}};
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Languages(l);
  // The table points into this buffer, so it has to outlive the checks below.
  std::vector<uint8_t> image = Build(w);
  ASSERT_TRUE(Load(image).loaded);
  ASSERT_EQ(g_Languages.languageCount, 2);
  ASSERT_EQ(g_Languages.entryCount, 2);
  EXPECT_EQ(g_Languages.current, 0);
  EXPECT_STREQ(g_Languages.entryNames[1], "farewell");
  EXPECT_STREQ(g_Languages.languages[0].texts[1], "Goodbye");
  EXPECT_STREQ(g_Languages.languages[1].name, "Deutsch");
  EXPECT_STREQ(g_Languages.languages[1].region, "de");
  EXPECT_EQ(g_Languages.languages[1].texts[1], nullptr);
  // Texts are used in place.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(g_Languages.languages[1].texts[0]), image.data());
  EXPECT_LT(reinterpret_cast<const uint8_t*>(g_Languages.languages[1].texts[0]), image.data() + image.size());
}

// A table needs both dimensions. Entries without languages, a language without entries, and
// neither all give counts of 0 and a current language of -1.
TEST_F(LanguageTest, NoLanguagesOrNoEntriesGiveAnEmptyTable) {
  const struct {
    std::vector<lumarc::Text> entries;
    size_t languages;
  } cases[] = {{{"a"}, 0}, {{}, 1}, {{}, 0}};
  for (const auto& c : cases) {
    lumarc::LanguageSpec l;
    l.entries = c.entries;
    for (size_t i = 0; i < c.languages; ++i) l.languages.push_back({"L", "r", {}});
    lumarc::ArchiveWriter w;
    w.Header(Header(16));
    w.Languages(l);
    std::vector<uint8_t> image = Build(w);
    ASSERT_TRUE(Load(image).loaded);
    EXPECT_EQ(g_Languages.languageCount, 0);
    EXPECT_EQ(g_Languages.entryCount, 0);
    EXPECT_EQ(g_Languages.current, -1);
  }
}

}  // namespace
