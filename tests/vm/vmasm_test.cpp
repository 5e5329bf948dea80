// vmasm's archive side: the texts that ".s" pushes name their string-table entries, calls by value
// carry the operand word their opcode announces, and VARI's counts hold every number it gives out;
// its debug file gives the loader each entry's source text and line table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/debug_units.h"
#include "runtime/code.h"
#include "runtime/debug_info.h"
#include "tools/archive_writer.h"
#include "tools/vmasm.h"

namespace {

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 | uint32_t{bytes.at(at + 2)} << 16 |
         uint32_t{bytes.at(at + 3)} << 24;
}

lumarc::BuiltArchive BuildProgram(const vmasm::Program& program) {
  lumarc::ArchiveWriter writer;
  lumarc::HeaderSpec header;
  header.displayName = "first text";
  writer.Header(header);
  vmasm::WriteChunks(program, &writer);
  writer.Strings();
  lumarc::BuiltArchive built;
  std::string error;
  EXPECT_TRUE(writer.Build(&built, &error)) << error;
  return built;
}

TEST(vmasm_Archive, PushedTextsNameTheirStringTableEntries) {
  vmasm::Program program;
  std::string error;
  ASSERT_TRUE(vmasm::Assemble(".code main\n"
                              "  push.s \"h\\xC3\\xA9llo\\x22\\n\"\n  popz.s\n"
                              "  push.s \"first text\"\n  popz.s\n"
                              "  push.s #0\n  popz.s\n  exit\n",
                              &program, &error))
      << error;
  const lumarc::BuiltArchive built = BuildProgram(program);
  const uint32_t code = built.CodeOffset("main");
  ASSERT_NE(code, 0u);
  auto indexOf = [&](const std::string& text) {
    for (size_t i = 0; i < built.texts.size(); ++i) {
      if (built.texts[i].first == text) return static_cast<uint32_t>(i);
    }
    ADD_FAILURE() << "no text " << text;
    return 0u;
  };
  EXPECT_EQ(WordAt(built.bytes, code + 4), indexOf("h\xC3\xA9llo\"\n"));
  // A text another chunk uses already keeps its one entry.
  EXPECT_EQ(WordAt(built.bytes, code + 16), indexOf("first text"));
  EXPECT_EQ(WordAt(built.bytes, code + 28), 0u) << "an index given outright stays";

  for (const char* bad : {"push.s \"a\\q\"", "push.s \"a\\x4\"", "push.s \"a\\\""}) {
    EXPECT_FALSE(vmasm::Assemble(std::string(".code main\n") + bad + "\n", &program, &error)) << bad;
  }
}

TEST(vmasm_Archive, CallsByValueCarryTheirOperandWord) {
  vmasm::Program program;
  std::string error;
  ASSERT_TRUE(vmasm::Assemble(".code main\n  call.v 2\n  exit\n", &program, &error)) << error;
  const std::vector<uint32_t>& words = program.units.at(0).words;
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], 0xD9050002u);
  EXPECT_EQ(words[2], 0x9D000000u) << "exit follows the operand";
}

TEST(vmasm_Archive, VariableCountsHoldEveryNumberGivenOut) {
  // Two self names and one global: the loader files self names in the global-name table and
  // global ones in the instance-name table, so each table must hold the larger count.
  vmasm::Program program;
  std::string error;
  ASSERT_TRUE(vmasm::Assemble(".code main\n  push.v self.a\n  popz.v\n  push.v self.b\n  popz.v\n"
                              "  push.v global.c\n  popz.v\n  push.l.v d\n  popz.v\n  exit\n",
                              &program, &error))
      << error;
  const lumarc::BuiltArchive built = BuildProgram(program);
  const uint32_t vari = built.DataOffset("VARI");
  ASSERT_NE(vari, 0u);
  EXPECT_EQ(WordAt(built.bytes, vari), 2u) << "globals";
  EXPECT_EQ(WordAt(built.bytes, vari + 4), 2u) << "instances";
  EXPECT_EQ(WordAt(built.bytes, vari + 8), 1u) << "locals";
}

}  // namespace

// The .line texts of each entry become its source text and line table in the debug file, which the
// loader reads by code index; entries without lines have neither. A damaged file gives no more than
// it holds.
TEST(vmasm, LineTextsReachTheLoaderThroughTheDebugFile) {
  vmasm::Program program;
  std::string error;
  ASSERT_TRUE(vmasm::Assemble(".code plain\nexit\n"
                              ".code lined\n.line \"a = 1;\"\npush.d 1\npopz.d\n.line \"b();\"\nexit\n",
                              &program, &error))
      << error;
  std::vector<uint8_t> image = vmasm::DebugImage(program);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(vmasm::DebugFilePath("out/game.win"), "out/game.kwdebug");
  EXPECT_EQ(vmasm::DebugFilePath("out.d/game"), "");

  ASSERT_TRUE(DebugInfo_Read(image.data(), image.size()));
  EXPECT_EQ(DebugInfo_UnitSource(0), nullptr);
  EXPECT_EQ(DebugInfo_UnitLines(0), nullptr);
  ASSERT_NE(DebugInfo_UnitSource(1), nullptr);
  EXPECT_STREQ(DebugInfo_UnitSource(1), "a = 1;\nb();\n");
  const VMBuffer* lines = DebugInfo_UnitLines(1);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->m_size, 16);
  EXPECT_EQ(DebugInfo_UnitLines(1), lines) << "made once";
  // The second line starts after the push (12 bytes) and the pop (4), at the text's 7th character.
  const DebugLineEntry* second = DebugInfo_FindLineEntry(lines, 16);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->codeOffset, 16);
  EXPECT_EQ(second->textOffset, 7);
  EXPECT_EQ(DebugInfo_LineOfOffset(second, DebugInfo_UnitSource(1), nullptr), 2);
  EXPECT_EQ(DebugInfo_UnitSource(2), nullptr);
  EXPECT_EQ(DebugInfo_UnitSource(-1), nullptr);

  // The list claims more words than the file holds, and the text loses its end: the table takes no
  // more whole entries than lie in the file, the text is refused.
  const uint32_t list = WordAt(image, 24);  // DBGI: tag, size, count, offsets of entries 0 and 1
  image[list] = 0xFF;
  for (size_t at = image.size(); at > 0 && image[at - 1] == 0; --at) image[at - 1] = 'x';
  ASSERT_TRUE(DebugInfo_Read(image.data(), image.size()));
  EXPECT_EQ(DebugInfo_UnitSource(1), nullptr);
  ASSERT_NE(DebugInfo_UnitLines(1), nullptr);
  EXPECT_EQ(DebugInfo_UnitLines(1)->m_size, static_cast<int32_t>((image.size() - list - 4) / 8 * 8));
  DebugInfo_FreeUnits();
  g_Archive.debugLines = nullptr;
  g_Archive.debugScripts = nullptr;
  g_Archive.debugBase = nullptr;
  g_Archive.debugBaseSize = 0;
}
