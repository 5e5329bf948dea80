// The code chunks: CODE entries, the VARI and FUNC reference chains in both formats, GLOB, and the
// texture hand-over of TPAG and TXTR.
#include <gtest/gtest.h>

#include <cstring>

#include "archive_support.h"
#include "archive/archive.h"
#include "archive/code_chunks.h"
#include "archive/texture_chunks.h"
#include "runtime/builtin_kit.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/variable_names.h"
#include "runtime/subsystem_interfaces.h"
#include "runtime/variables.h"

using archfix::Build;
using archfix::Header;
using archfix::Load;
using archfix::ReadWord;
using archfix::Recorded;

namespace {

RZL_BUILTIN(NoHandler) {}
bool ReadNothing(CInstance*, int32_t, RValue*) { return true; }

// Six instructions of two words each; operand words carry instance-kind bits in their top nibble.
std::vector<uint32_t> Bytecode(uint32_t topBits) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 6; ++i) {
    words.push_back(0xC0DE0000u + i);
    words.push_back(topBits);
  }
  return words;
}

class CodeChunksTest : public testing::Test {
 protected:
  // The operand word of the instruction `offset` bytes into a code entry's bytecode.
  uint32_t Operand(const std::string& code, uint32_t offset) const {
    return ReadWord(image_, placed_.CodeOffset(code) + offset + 4);
  }
  archfix::LoaderScope scope_;
  std::vector<uint8_t> image_;
  lumarc::BuiltArchive placed_;
};

TEST_F(CodeChunksTest, LegacyVariableChainsTakeTwentyNineBitStepsAndKeepTheTopBits) {
  lumarc::ArchiveWriter w;
  w.Header(Header(14));
  w.Code({{"a", Bytecode(0xA0000000), 0, 0, "", 0}, {"b", Bytecode(0x20000000), 0, 0, "", 0}});
  // Steps forward, backward and into the other entry.
  w.Variables({0, 0, 0,
               {{"score", -1, 0, {{"a", 16}, {"a", 0}, {"b", 40}}}, {"lives", -1, 0, {{"b", 8}}}}});
  image_ = Build(w, &placed_);
  const uint32_t backStep = Operand("a", 16);  // holds -16 in its low 29 bits, so bit 28 is set
  ASSERT_EQ(backStep & 0x1FFFFFFFu, 0x1FFFFFF0u);

  ASSERT_TRUE(Load(image_).loaded);
  const uint32_t score = static_cast<uint32_t>(Variable_IdOfName("score"));
  const uint32_t lives = static_cast<uint32_t>(Variable_IdOfName("lives"));
  EXPECT_EQ(score, 100000u);
  EXPECT_EQ(lives, 100001u);
  EXPECT_EQ(Operand("a", 16), (backStep & 0xF0000000u) | score);
  EXPECT_EQ(Operand("a", 0), 0xA0000000u | score);
  EXPECT_EQ(Operand("b", 40), 0x20000000u | score);
  EXPECT_EQ(Operand("b", 8), 0x20000000u | lives);
  EXPECT_EQ(Operand("a", 8), 0xA0000000u);  // not an occurrence
}

TEST_F(CodeChunksTest, NewVariableChainsTakeTwentyEightBitStepsAndRegisterEveryName) {
  BuiltinVariable_Add("x", &ReadNothing, nullptr);
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  // Bit 28 of the operand words is an instance-kind bit, not part of the step.
  w.Code({{"a", Bytecode(0x10000000), 0, 0, "", 0}});
  w.Variables({3, 2, 1,
               {{"score", -1, 0, {{"a", 0}, {"a", 24}}},
                {"hp", -5, 1, {{"a", 8}}},
                {"x", -6, -6, {{"a", 16}}},
                {"arguments", -6, -6, {{"a", 32}}},
                {"unused", -1, 2, {}}}});
  image_ = Build(w, &placed_);
  const archfix::LoadResult r = Load(image_);
  ASSERT_TRUE(r.loaded);
  EXPECT_NE(r.out.find("VARI_Load()\ngot 3 global variables\ngot 2 instance variables\ngot 1 local variables\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Operand("a", 0), 0x10000000u | 100000u);
  EXPECT_EQ(Operand("a", 24), 0x10000000u | 100000u);
  EXPECT_EQ(Operand("a", 8), 0x10000000u | 100001u);
  EXPECT_EQ(Operand("a", 16), 0x10000000u | static_cast<uint32_t>(BuiltinVariable_Find("x")));
  EXPECT_EQ(Operand("a", 32), 0x10000000u | 10100000u);
  EXPECT_EQ(Variable_FindGlobalName("score"), 0);
  EXPECT_EQ(Variable_FindInstanceName("hp"), 1);
  EXPECT_EQ(Variable_FindGlobalName("arguments"), 10000000);
  // The interpreted game keeps the names its chunk registered when the chunks are loaded.
  EXPECT_EQ(Variable_FindGlobalName("unused"), 2);
  EXPECT_EQ(g_VariableCounts.globals, 3);
  BuiltinVariable_FreeAll();
}

TEST_F(CodeChunksTest, AnInstanceCountOfZeroReadsAsTwo) {
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Variables({1, 0, 0, {}});
  image_ = Build(w);
  EXPECT_NE(Load(image_).out.find("got 2 instance variables\n"), std::string::npos);
}

TEST_F(CodeChunksTest, FunctionChainsInBothFormatsGetTheBuiltinIndex) {
  for (const uint8_t format : {14, 16}) {
    BuiltinFunction_FreeAll();
    BuiltinFunction_Add("first_builtin", &NoHandler, 0, 0);
    BuiltinFunction_Add("show_debug_message", &NoHandler, 1, 0);
    int32_t index = -1;
    ASSERT_TRUE(BuiltinFunction_FindId("show_debug_message", &index));
    lumarc::ArchiveWriter w;
    w.Header(Header(format));
    w.Code({{"rzl_Script_a", Bytecode(0xF0000000), 0, 0, "", 0}});
    lumarc::FunctionsSpec f;
    f.functions = {{"show_debug_message", {{"rzl_Script_a", 40}, {"rzl_Script_a", 8}}}};
    f.locals = {{"rzl_Script_a", {"i", "j"}}};
    w.Functions(f);
    image_ = Build(w, &placed_);
    ASSERT_TRUE(Load(image_).loaded) << int(format);
    // The whole operand word becomes the index.
    EXPECT_EQ(Operand("rzl_Script_a", 40), static_cast<uint32_t>(index));
    EXPECT_EQ(Operand("rzl_Script_a", 8), static_cast<uint32_t>(index));
    EXPECT_EQ(Operand("rzl_Script_a", 0), 0xF0000000u);
    if (format >= 15) {
      EXPECT_STREQ(Variable_NameOfSlot("rzl_Script_a", kVariableModeLocal, 100001), "j");
    }
  }
}

TEST_F(CodeChunksTest, AnUnknownFunctionIsFatal) {
  lumarc::ArchiveWriter w;
  w.Header(Header(14));
  w.Code({{"a", Bytecode(0), 0, 0, "", 0}});
  w.Functions({{{"no_such_builtin", {{"a", 0}}}}, {}});
  image_ = Build(w);
  EXPECT_FALSE(Load(image_).loaded);
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});
  ASSERT_EQ(Recorded().dialogs.size(), 1u);
  EXPECT_NE(Recorded().dialogs[0].find("Unable to find function no_such_builtin"), std::string::npos);
}

TEST(CodeChunksDeathTest, AnUnknownVariableEndsTheProcessWithCodeOne) {
  EXPECT_EXIT(
      {
        archfix::LoaderScope scope;
        g_ConsoleSettings.headless = true;
        Archive_ResetHooks();  // the real exit
        lumarc::ArchiveWriter w;
        w.Header(Header(16));
        w.Code({{"a", Bytecode(0), 0, 0, "", 0}});
        w.Variables({1, 1, 0, {{"nowhere", -6, -6, {{"a", 0}}}}});
        std::vector<uint8_t> image = Build(w);
        Archive_PreScan(image.data(), image.size());
        std::exit(0);
      },
      testing::ExitedWithCode(1), "");
}

TEST_F(CodeChunksTest, CrossingChainsAreRefusedRatherThanFollowedOutside) {
  // The second chain starts where the first one ends: once the first is patched its word holds an
  // id, not a step.
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Code({{"a", Bytecode(0), 0, 0, "", 0}});
  w.Variables({2, 2, 0, {{"p", -1, 0, {{"a", 0}, {"a", 8}}}, {"q", -1, 1, {{"a", 8}, {"a", 16}}}}});
  image_ = Build(w);
  EXPECT_FALSE(Load(image_).loaded);
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});
  EXPECT_NE(std::string(Archive_DamageText()).find("reference 1 to q lies outside"), std::string::npos)
      << Archive_DamageText();
}

std::vector<std::pair<uint8_t*, uint32_t>>& Walked() {
  static std::vector<std::pair<uint8_t*, uint32_t>> walked;
  return walked;
}
int g_remaps = 0;
void RecordWalk(uint8_t* code, uint32_t size) { Walked().push_back({code, size}); }
void CountRemap(uint8_t*, uint32_t) { ++g_remaps; }

TEST_F(CodeChunksTest, CodeEntriesOfBothFormatsAndTheirBytecodeWalks) {
  g_VM.sizeInstructions = &RecordWalk;
  g_VM.remapOldOpcodes = &CountRemap;
  for (const uint8_t format : {14, 16}) {
    Walked().clear();
    g_remaps = 0;
    lumarc::ArchiveWriter w;
    w.Header(Header(format));
    w.Code({{"outer", {1, 2, 3, 4}, 3, 0x2002, "", 0}, {"inner", {}, 1, 0, "outer", 8}});
    image_ = Build(w, &placed_);
    ASSERT_TRUE(Load(image_).loaded);
    ASSERT_EQ(g_Archive.codeCount, 2);
    EXPECT_TRUE(g_GameCode.hasCodeChunk);
    CodeEntry outer;
    CodeEntry inner;
    ASSERT_TRUE(Code_GetEntry(0, &outer));
    ASSERT_TRUE(Code_GetEntry(1, &inner));
    CodeEntry past;
    EXPECT_FALSE(Code_GetEntry(2, &past));
    EXPECT_STREQ(outer.name, "outer");
    EXPECT_EQ(outer.length, 16u);
    EXPECT_EQ(outer.bytecode, image_.data() + placed_.CodeOffset("outer"));
    if (format >= 15) {
      EXPECT_EQ(outer.locals, 3);
      EXPECT_EQ(outer.arguments, 0x2002);
      // The sharing entry points at its owner's bytecode and is not walked again.
      EXPECT_EQ(inner.bytecode, outer.bytecode);
      EXPECT_EQ(inner.parentOffset, 8u);
      ASSERT_EQ(Walked().size(), 1u);
      EXPECT_EQ(g_remaps, 0);
    } else {
      EXPECT_EQ(outer.bytecode, image_.data() + ReadWord(image_, placed_.DataOffset("CODE") + 4) + 8);
      EXPECT_EQ(inner.length, 0u);
      EXPECT_EQ(Walked().size(), 2u);
      EXPECT_EQ(g_remaps, 2);
    }
    EXPECT_EQ(Walked()[0].first, outer.bytecode);
    EXPECT_EQ(Walked()[0].second, 16u);
  }
}

TEST_F(CodeChunksTest, GlobalInitialisationCodeIsHandedToTheScripts) {
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Raw("PAD_", {1});  // leaves the next chunk off four-byte alignment
  w.GlobalInit({4, 9, 2});
  image_ = Build(w);
  const archfix::LoadResult r = Load(image_);
  EXPECT_FALSE(r.loaded);  // PAD_ is unknown
  ASSERT_EQ(g_GameCode.globalInitCount, 3);
  EXPECT_EQ(g_GameCode.globalInitCodes[0], 4u);
  EXPECT_EQ(g_GameCode.globalInitCodes[2], 2u);
}

// Textures.
std::vector<std::pair<const uint8_t*, int32_t>>& Textures() {
  static std::vector<std::pair<const uint8_t*, int32_t>> made;
  return made;
}
int32_t MakeTexture(const uint8_t* data, size_t, int32_t, int32_t flags) {
  Textures().push_back({data, flags});
  return 0x30000 + static_cast<int32_t>(Textures().size()) * 0x11;
}
std::vector<std::pair<int32_t, uint32_t>>& Extras() {
  static std::vector<std::pair<int32_t, uint32_t>> extras;
  return extras;
}
void RecordExtra(int32_t texture, uint32_t extra) { Extras().push_back({texture, extra}); }

class TextureChunksTest : public CodeChunksTest {
 protected:
  void SetUp() override {
    Textures().clear();
    Extras().clear();
    g_Gfx.textureAddFromImageData = &MakeTexture;
    g_Gfx.textureSetExtra = &RecordExtra;
  }
  int16_t Page(uint32_t region) const {
    const uint32_t record = ReadWord(image_, placed_.DataOffset("TPAG") + 4 + 4 * region);
    return static_cast<int16_t>(image_[record + 20] | image_[record + 21] << 8);
  }
};

TEST_F(TextureChunksTest, RegionPagesBecomeTextureIdsAndStrayPagesSayWhat) {
  for (const uint32_t major : {1u, 2u}) {
    Textures().clear();
    Extras().clear();
    lumarc::ArchiveWriter w;
    w.Header(Header(16, major));
    std::vector<lumarc::TextureRegionSpec> regions(4);
    regions[0].page = 1;
    regions[1].page = 0;
    regions[2].page = 2;   // only two pages
    regions[3].page = -1;
    w.TexturePages(regions);
    w.Textures({{1, 0, {'P', 'N', 'G', '0'}}, {2, 77, {'P', 'N', 'G', '1'}}});
    image_ = Build(w, &placed_);
    const archfix::LoadResult r = Load(image_);
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(Textures().size(), 2u);
    EXPECT_EQ(std::memcmp(Textures()[1].first, "PNG1", 4), 0);
    EXPECT_EQ(Textures()[0].second, 1);  // flags bit 0
    EXPECT_EQ(Textures()[1].second, 0);
    EXPECT_EQ(Page(0), 0x22);  // the low 16 bits of page 1's texture id
    EXPECT_EQ(Page(1), 0x11);
    EXPECT_EQ(Page(2), 2);
    EXPECT_EQ(Page(3), -1);
    size_t whats = 0;
    for (size_t at = r.out.find("what!!!!\n"); at != std::string::npos; at = r.out.find("what!!!!\n", at + 1)) ++whats;
    EXPECT_EQ(whats, 2u);
    // The newer entries carry an extra value for the device texture.
    if (major >= 2) {
      EXPECT_EQ(Extras(), (std::vector<std::pair<int32_t, uint32_t>>{{0x30022, 77}}));
    } else {
      EXPECT_TRUE(Extras().empty());
    }
    EXPECT_EQ(g_Archive.textureCount, 2);
  }
}

// Pages whose data starts "SIZE" declare the width and height in the next two words; the device
// takes sides up to 16384.
bool DeclaredPageSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* limit) {
  *limit = 16384;
  if (size < 12 || std::memcmp(data, "SIZE", 4) != 0) return false;
  std::memcpy(width, data + 4, 4);
  std::memcpy(height, data + 8, 4);
  return true;
}
std::vector<uint8_t> Declaring(int32_t width, int32_t height) {
  std::vector<uint8_t> d = {'S', 'I', 'Z', 'E'};
  d.resize(12);
  std::memcpy(d.data() + 4, &width, 4);
  std::memcpy(d.data() + 8, &height, 4);
  return d;
}

// Pages are checked by the sizes they declare before any is made: one the device cannot take is
// left out with a message naming it; pages of more pixels than an archive may hold refuse it whole.
TEST_F(TextureChunksTest, PagesAreCheckedByTheirDeclaredSizesFirst) {
  g_Gfx.texturePageSize = &DeclaredPageSize;
  {
    lumarc::ArchiveWriter w;
    w.Header(Header(16));
    w.Textures({{0, 0, Declaring(4096, 4096)}, {0, 0, Declaring(16385, 16)}, {0, 0, {'P', 'N', 'G'}}});
    image_ = Build(w, &placed_);
    const archfix::LoadResult r = Load(image_);
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(Textures().size(), 2u);
    EXPECT_EQ(std::memcmp(Textures()[1].first, "PNG", 3), 0);
    ASSERT_EQ(g_Archive.textureCount, 3);
    EXPECT_EQ(g_Archive.textureIds[1], -1);
    EXPECT_NE(r.out.find("Texture page 1 is 16385 x 16 pixels, larger than the 16384 this device takes: it is left out\n"),
              std::string::npos)
        << r.out;
  }
  // Pages of 16384 x 4096 (256 MiB each, a few bytes in the file): eight are all an archive may.
  for (const int32_t pages : {8, 9}) {
    Textures().clear();
    lumarc::ArchiveWriter w;
    w.Header(Header(16));
    w.Textures(std::vector<lumarc::TextureSpec>(static_cast<size_t>(pages), {0, 0, Declaring(16384, 4096)}));
    image_ = Build(w, &placed_);
    const archfix::LoadResult r = Load(image_);
    if (pages == 8) {  // 2 GiB exactly is allowed
      EXPECT_TRUE(r.loaded);
      EXPECT_EQ(Textures().size(), 8u);
      continue;
    }
    EXPECT_FALSE(r.loaded);
    EXPECT_TRUE(Textures().empty());
    EXPECT_NE(std::string(Archive_DamageText()).find("the texture pages declare 2304 MiB of pixels, more than the 2048 MiB"),
              std::string::npos)
        << Archive_DamageText();
  }
}

int32_t MakeWideTexture(const uint8_t*, size_t, int32_t, int32_t) { return 0x7FFF0; }

TEST_F(TextureChunksTest, APageFieldOverTheRegionListCannotSendTheRewriteOutside) {
  g_Gfx.textureAddFromImageData = &MakeWideTexture;
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  w.Raw("AUDO", std::vector<uint8_t>(0x10100, 0));
  w.Raw("TPAG", std::vector<uint8_t>(12, 0));
  w.Textures({{0, 0, {1}}});
  image_ = Build(w, &placed_);
  // Region 0 ends on the TPAG list: its page field is the low half of region 1's offset, which
  // names page 0 until page 0's texture id is written over it.
  const uint32_t pages = placed_.DataOffset("TPAG");
  archfix::WriteWord(image_, pages, 2);
  archfix::WriteWord(image_, pages + 4, pages + 8 - 20);
  archfix::WriteWord(image_, pages + 8, 0x10000);
  EXPECT_FALSE(Load(image_).loaded);
  EXPECT_EQ(Recorded().exits, std::vector<int>{1});
  EXPECT_NE(std::string(Archive_DamageText()).find("texture region 1 (offset 131056) lies outside"), std::string::npos)
      << Archive_DamageText();
}

}  // namespace

namespace {

// Compiled code of some other game: three functions and names of its own.
CompiledVariableRef g_otherVariable{"other_game_variable", -1};
CompiledVariableRef* g_otherVariables[] = {&g_otherVariable, nullptr};
CompiledBuiltinRef* g_otherBuiltins[] = {nullptr};
void NoEvent(CInstance*, CInstance*) {}
const CompiledFunction kOtherFunctions[] = {
    {"rzl_other_0", &NoEvent}, {"rzl_other_1", &NoEvent}, {"rzl_other_2", &NoEvent}};
bool FillOtherGame(CompiledGameLink* link) {
  link->globalVariableCount = 1;
  link->instanceVariableCount = 1;
  link->functionCount = 3;
  link->variables = g_otherVariables;
  link->builtins = g_otherBuiltins;
  link->functions = kOtherFunctions;
  return true;
}

}  // namespace

TEST_F(CodeChunksTest, AnArchiveWithCodeUnitsIsInterpretedBesideCompiledCode) {
  const auto savedFill = g_ArchiveHooks.fillCompiledGame;
  g_ArchiveHooks.fillCompiledGame = &FillOtherGame;
  struct Case {
    bool units;
    bool compiled;
    int32_t codeCount;
  } cases[] = {{true, false, 2}, {false, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units ? "code units" : "no code units");
    CompiledGameLink_Load(&FillOtherGame);
    lumarc::ArchiveWriter w;
    w.Header(Header(16));
    if (c.units) {
      w.Code({{"a", Bytecode(0xA0000000), 0, 0, "", 0}, {"b", Bytecode(0xA0000000), 0, 0, "", 0}});
      w.Variables({1, 1, 0, {{"score", -1, 0, {{"a", 0}}}}});
    } else {
      w.Code({});
    }
    image_ = Build(w, &placed_);
    ASSERT_TRUE(Load(image_).loaded);
    EXPECT_EQ(g_GameCode.compiled, c.compiled);
    EXPECT_EQ(g_GameCode.codeCount, c.codeCount);
    if (c.units) {
      // The archive's own names stay; the compiled game's are neither registered nor bound.
      EXPECT_EQ(Variable_FindGlobalName("score"), 0);
      EXPECT_EQ(Variable_FindGlobalName("other_game_variable"), -1);
      EXPECT_EQ(g_otherVariable.id, -1);
    } else {
      EXPECT_EQ(Variable_FindGlobalName("other_game_variable"), 0);
    }
  }
  g_ArchiveHooks.fillCompiledGame = savedFill;
  CompiledGameLink_Free();
}
